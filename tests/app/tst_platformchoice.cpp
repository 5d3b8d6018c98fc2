/*
 * Checks which Qt platform the program asks for and how it ends when no display can be reached.
 * The choice is tested first as a plain function of the user's value, then through the
 * QT_QPA_PLATFORM variable of this process, and last by starting the program itself in an
 * environment built for each row. The test process needs no display, as it runs without a GUI
 * application, so changing the variable here does not disturb it.
 */
#include "app/displayfailure.h"
#include "app/platformchoice.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class PlatformChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void platformFor_data();
    void platformFor();
    void applySetsTheVariableOnlyWhenUnset_data();
    void applySetsTheVariableOnlyWhenUnset();
    void startWithoutDisplay_data();
    void startWithoutDisplay();
    void cleanup();

private:
    // Read as the test object is made, before any test changes the variable.
    const QByteArray m_original = qgetenv("QT_QPA_PLATFORM");
};

void PlatformChoiceTest::platformFor_data()
{
    QTest::addColumn<QByteArray>("userChoice");
    QTest::addColumn<QByteArray>("expected");
    // Qt takes a list separated by semicolons and tries its platforms in order, so Wayland is
    // reached only if X11 fails. Any value that is not empty comes back unchanged, with its list
    // or options.
    QTest::newRow("no choice: X11, else Wayland") << QByteArray() << QByteArray("xcb;wayland");
    QTest::newRow("Wayland kept") << QByteArray("wayland") << QByteArray("wayland");
    QTest::newRow("X11 kept") << QByteArray("xcb") << QByteArray("xcb");
    QTest::newRow("a list kept") << QByteArray("wayland;xcb") << QByteArray("wayland;xcb");
    QTest::newRow("headless kept") << QByteArray("offscreen") << QByteArray("offscreen");
    QTest::newRow("options kept") << QByteArray("xcb:nograb") << QByteArray("xcb:nograb");
}

void PlatformChoiceTest::platformFor()
{
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, expected);
    QCOMPARE(PlatformChoice::platformFor(userChoice), expected);
}

void PlatformChoiceTest::applySetsTheVariableOnlyWhenUnset_data()
{
    // Needed beside the value, since unset and set to nothing both have an empty one.
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unset") << false << QByteArray() << QByteArray("xcb;wayland");
    // An empty value counts as no choice: the test goes by the content of the variable, not by its
    // presence.
    QTest::newRow("set empty") << true << QByteArray("") << QByteArray("xcb;wayland");
    QTest::newRow("set by the user") << true << QByteArray("wayland") << QByteArray("wayland");
}

void PlatformChoiceTest::applySetsTheVariableOnlyWhenUnset()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    if (set)
        qputenv("QT_QPA_PLATFORM", before);
    else
        qunsetenv("QT_QPA_PLATFORM");
    PlatformChoice::apply();
    QVERIFY(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    // Read back from the environment, because that is where Qt looks when a GUI application
    // starts.
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), after);
}

void PlatformChoiceTest::startWithoutDisplay_data()
{
    QTest::addColumn<QString>("platform");       // QT_QPA_PLATFORM; empty for unset
    QTest::addColumn<QString>("display");        // DISPLAY; empty for unset
    QTest::addColumn<QString>("waylandDisplay"); // WAYLAND_DISPLAY; empty for unset
    QTest::addColumn<QString>("cause");          // what the line names
    // Without a choice both platforms are tried, so the line has to name both variables; with a
    // choice it names the setting that ruled the other one out.
    const QString eitherDisplay = QStringLiteral("DISPLAY or WAYLAND_DISPLAY");
    const QString noX = QStringLiteral("unix:/nonexistent/.X11-unix/X0");
    // A Wayland display name without a slash is looked up in XDG_RUNTIME_DIR, which the test
    // points at an empty folder.
    const QString noWayland = QStringLiteral("no-such-compositor");
    QTest::newRow("no choice, no display") << QString() << QString() << QString() << eitherDisplay;
    QTest::newRow("no choice, a display that is not there")
        << QString() << noX << QString() << eitherDisplay;
    QTest::newRow("no choice, neither display there")
        << QString() << noX << noWayland << eitherDisplay;
    QTest::newRow("X11 chosen, no display")
        << QStringLiteral("xcb") << QString() << QString() << QStringLiteral("QT_QPA_PLATFORM=xcb");
    QTest::newRow("Wayland chosen, no display")
        << QStringLiteral("wayland") << QString() << QString()
        << QStringLiteral("QT_QPA_PLATFORM=wayland");
    // The variable is the real cause: the other display is named.
    QTest::newRow("X11 chosen, only Wayland named")
        << QStringLiteral("xcb") << QString() << noWayland << QStringLiteral("QT_QPA_PLATFORM=xcb");
    QTest::newRow("Wayland chosen, only X named") << QStringLiteral("wayland") << noX << QString()
                                                  << QStringLiteral("QT_QPA_PLATFORM=wayland");
}

// The real program, started where no display can be reached: its own line,
// last on standard error, and a failure status rather than an abort. Qt's
// platforms may say more before it, depending on which are installed (the
// Wayland one does); those the program knows are left out.
void PlatformChoiceTest::startWithoutDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, cause);
    QTemporaryDir runtime; // no Wayland socket in it
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is kept, but these would lead to the display of the session the
    // test runs in. WAYLAND_SOCKET counts too: it hands over a connection that is already open.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Removing WAYLAND_DISPLAY is not enough, as the client library then tries wayland-0 in the
    // runtime folder and could find a running compositor.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    if (!waylandDisplay.isEmpty())
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(runtime.path());
    // RV61_PROGRAM has to be a string literal, since QStringLiteral takes nothing else.
    program.start(QStringLiteral(RV61_PROGRAM), QStringList());
    // Also false if the program could not be started at all.
    QVERIFY(program.waitForFinished(120000));
    // Qt aborts when it finds no usable platform, which would show here as a crash. Status 1 with
    // a normal exit means the program ended by itself.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray error = program.readAllStandardError();
    QVERIFY2(error.endsWith('\n'), error.constData());
    // Without the final newline the split ends on the last line: "a\nb\n" gives a and b, not an
    // empty third entry.
    const QList<QByteArray> lines = error.chopped(1).split('\n');
    QCOMPARE(lines.last(), DisplayFailure::message(platform.toLatin1()));
    // The comparison above accepts whatever wording message() makes; this one requires that it
    // names the cause, such as QT_QPA_PLATFORM=xcb.
    QVERIFY2(lines.last().contains(cause.toLatin1()), lines.last().constData());
    QVERIFY2(!error.contains("wl_display"), error.constData());
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

// QTest calls this after every row, failed ones included, so a value set by one row does not last
// into the next.
void PlatformChoiceTest::cleanup()
{
    qputenv("QT_QPA_PLATFORM", m_original);
}

// Makes a QCoreApplication only, so no platform plugin is loaded and the test runs without a
// display.
QTEST_GUILESS_MAIN(PlatformChoiceTest)
#include "tst_platformchoice.moc"
