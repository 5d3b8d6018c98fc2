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
    const QByteArray m_original = qgetenv("QT_QPA_PLATFORM");
};

void PlatformChoiceTest::platformFor_data()
{
    QTest::addColumn<QByteArray>("userChoice");
    QTest::addColumn<QByteArray>("expected");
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
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unset") << false << QByteArray() << QByteArray("xcb;wayland");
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
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), after);
}

void PlatformChoiceTest::startWithoutDisplay_data()
{
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; empty for unset
    QTest::addColumn<QString>("display");  // DISPLAY; empty for unset
    QTest::newRow("no choice, no display") << QString() << QString();
    QTest::newRow("X11 chosen, no display") << QStringLiteral("xcb") << QString();
    QTest::newRow("Wayland chosen, no display") << QStringLiteral("wayland") << QString();
    QTest::newRow("no choice, a display that is not there")
        << QString() << QStringLiteral("unix:/nonexistent/.X11-unix/X0");
}

// The real program, started where no display can be reached: one line that
// says what it needs, and a failure status rather than an abort.
void PlatformChoiceTest::startWithoutDisplay()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QTemporaryDir runtime; // no Wayland socket in it
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(runtime.path());
    program.start(QStringLiteral(RV61_PROGRAM), QStringList());
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardError(), QByteArray(DisplayFailure::message()) + '\n');
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

void PlatformChoiceTest::cleanup()
{
    qputenv("QT_QPA_PLATFORM", m_original);
}

QTEST_GUILESS_MAIN(PlatformChoiceTest)
#include "tst_platformchoice.moc"
