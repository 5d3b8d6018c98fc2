/*
 * Lists printers with PrintServer::listPrinters(), first from a real scheduler and then from a
 * fake server that answers, stays silent on one operation, or is absent. initTestCase() starts the
 * scheduler once, adds its queues and points the environment at it; cleanupTestCase() stops it.
 * All rows share that scheduler and the process environment, so the tests undo their changes with
 * scope guards, which also run when a failed check returns early.
 */
#include "print/printserver.h"
#include "tests/support/fakeippserver.h"
#include "tests/support/runprogram.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// The printers a user can pick: those of a private CUPS scheduler with
// several queues and a default, with the instances lpoptions files define
// and the default as lp finds it first; and a server that never answers,
// or is away, said in the print client's words within the deadline.
class PrinterListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void privateScheduler_data();
    void privateScheduler();
    void serverThatDoesNotList_data();
    void serverThatDoesNotList();

private:
    bool runFixture(const QStringList &arguments, QString *output = nullptr);
    void write(const QString &path, const QString &text);

    // Holds the scheduler's files, the home and the fake server's socket, so it has to last until
    // cleanupTestCase() has stopped the scheduler.
    QTemporaryDir m_folder;
    QString m_scheduler; // CUPS_SERVER of the private scheduler
};

namespace {

// Short, so that a server that never answers is told soon; long enough that
// a busy machine never keeps the test's own server from its events that long.
constexpr auto deadline = 3000ms;
// Only catches a hang.
constexpr auto reportBound = 60s;

// "NAME" or "NAME*" for the default, with the description after a colon.
QStringList shown(const QList<PrinterList::Entry> &entries)
{
    // A default printer labels with a description becomes "labels*:Label printer, hall"; a plain
    // one stays "second".
    QStringList shown;
    for (const PrinterList::Entry &entry : entries) {
        shown += entry.name + (entry.isDefault ? QStringLiteral("*") : QString()) +
                 (entry.description.isEmpty() ? QString() : u':' + entry.description);
    }
    return shown;
}

} // namespace

bool PrinterListTest::runFixture(const QStringList &arguments, QString *output)
{
    return runCupsdFixture(QStringLiteral(PRIVATE_CUPSD_SCRIPT), m_folder.path(), arguments,
                           output);
}

void PrinterListTest::write(const QString &path, const QString &text)
{
    // Makes no folder, so the path's folder has to exist already. Empty text still leaves an empty
    // file, which names no default and no instance.
    QFile file(m_folder.filePath(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

void PrinterListTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Either variable, if set on this machine, would choose the default in place of the rows.
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("home/.cups")));
    // Keeps the lpoptions of whoever runs the test out of the lists.
    qputenv("HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("home"))));
    // The folders are given because sbin is often not in an ordinary user's PATH.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                             {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                  .isEmpty(),
             "cupsd is not installed (Debian package cups)");
    // The script's output is the scheduler's address, which later goes into CUPS_SERVER.
    QVERIFY(runFixture({QStringLiteral("start")}, &m_scheduler));
    // Neither these two nor bookplates after them are added in order of name, so the sorted lists
    // the rows expect cannot come from the order of adding.
    for (const char *queue : {"second", "labels"})
        QVERIFY(runFixture({QStringLiteral("add-queue"), QLatin1String(queue)}));
    QVERIFY(runFixture(
        {QStringLiteral("add-queue"), QStringLiteral("bookplates"), QStringLiteral("--default")}));
    // The scheduler's own client folder stands for /etc/cups.
    qputenv("CUPS_SERVERROOT", QFile::encodeName(m_folder.filePath(QStringLiteral("client"))));
    // Has to be set before lpadmin runs, which would otherwise change the machine's own scheduler.
    qputenv("CUPS_SERVER", QFile::encodeName(m_scheduler));
    QString failure;
    // Only labels is given a description here, so the rows show entries with and without one.
    QVERIFY2(runProgram(QStringLiteral("lpadmin"),
                        {QStringLiteral("-p"), QStringLiteral("labels"), QStringLiteral("-D"),
                         QStringLiteral("Label printer, hall")},
                        nullptr, &failure),
             qPrintable(failure));
}

void PrinterListTest::cleanupTestCase()
{
    QVERIFY(runFixture({QStringLiteral("stop")}));
}

void PrinterListTest::privateScheduler_data()
{
    QTest::addColumn<QString>("lpdest");
    QTest::addColumn<QString>("usersFile");  // ~/.cups/lpoptions
    QTest::addColumn<QString>("systemFile"); // $CUPS_SERVERROOT/lpoptions
    QTest::addColumn<QStringList>("expected");

    const QString none;
    const QString spines = QStringLiteral("Dest second/spines sides=one-sided\n");
    const QString labels = QStringLiteral("labels:Label printer, hall");
    QTest::newRow("the server's default")
        << none << none << none << QStringList{"bookplates*", labels, "second"};
    // An instance comes right after its printer.
    QTest::newRow("an instance of the system's file")
        << none << none << spines << QStringList{"bookplates*", labels, "second", "second/spines"};
    // Both files add instances. SECOND/spines finds the queue second and is shown in the server's
    // spelling. It moves to the front as the default while second keeps its place by name, and
    // labels/narrow takes its printer's description.
    QTest::newRow("the user's default instance, of a printer named in another case")
        << none << "Default SECOND/spines\nDest labels/narrow media=om_dk-1201\n"
        << spines
        << QStringList{"second/spines*", "bookplates", labels, "labels/narrow:Label printer, hall",
                       "second"};
    QTest::newRow("LPDEST over the files")
        << "labels"
        << "Default second\n"
        << none << QStringList{"labels*:Label printer, hall", "bookplates", "second"};
    // No entry is marked then: the server's own default, bookplates, does not step in for the
    // missing one.
    QTest::newRow("a default the server does not have")
        << "gone" << none << none << QStringList{"bookplates", labels, "second"};
}

void PrinterListTest::privateScheduler()
{
    QFETCH(QString, lpdest);
    QFETCH(QString, usersFile);
    QFETCH(QString, systemFile);
    QFETCH(QStringList, expected);
    // Later rows would otherwise find this row's variable and files.
    const auto clean = qScopeGuard([&] {
        qunsetenv("LPDEST");
        QFile::remove(m_folder.filePath(QStringLiteral("home/.cups/lpoptions")));
        QFile::remove(m_folder.filePath(QStringLiteral("client/lpoptions")));
    });
    if (!lpdest.isEmpty())
        qputenv("LPDEST", lpdest.toUtf8());
    write(QStringLiteral("home/.cups/lpoptions"), usersFile);
    write(QStringLiteral("client/lpoptions"), systemFile);

    // Made only once the variable and both files are in place, so that it can see them.
    PrintServer server;
    const std::optional<QList<PrinterList::Entry>> printers = server.listPrinters();
    QVERIFY2(printers, qPrintable(server.errorString()));
    // The scheduler lists its queues by name; the default goes first.
    QCOMPARE(shown(*printers), expected);
    // The name reported is the CUPS_SERVER value itself.
    QCOMPARE(server.serverName(), m_scheduler);
}

void PrinterListTest::serverThatDoesNotList_data()
{
    QTest::addColumn<int>("silent"); // the operation never answered, or 0
    QTest::addColumn<bool>("away");
    QTest::addColumn<QString>("expected"); // the error, or the list as shown()

    // The 3 seconds are the deadline constant in words; the two have to change together.
    const QString unanswered = QStringLiteral(
        "took the connection but did not answer within 3 seconds, so its printers are not "
        "listed.");
    // Shows that the fake server can be listed at all, so the failures below come from the silence
    // and not from the fake.
    QTest::newRow("answers") << 0 << false << QStringLiteral("fake*:The test's own");
    QTest::newRow("never answers the list")
        << FakeIppServer::cupsGetPrinters << false << unanswered;
    // The list itself is answered here, but without the default nothing is returned.
    QTest::newRow("never answers which is the default")
        << FakeIppServer::cupsGetDefault << false << unanswered;
    QTest::newRow("away") << 0 << true
                          << QStringLiteral("The print system (CUPS) cannot be reached at");
}

void PrinterListTest::serverThatDoesNotList()
{
    QFETCH(int, silent);
    QFETCH(bool, away);
    QFETCH(QString, expected);
    const QString socket = m_folder.filePath(QStringLiteral("fake.sock"));
    // Left empty for the row "away", so that nothing listens on the socket's path.
    std::optional<FakeIppServer> fake;
    if (!away) {
        fake.emplace(socket, FakeIppServer::Document::Take);
        QVERIFY(fake->isListening());
        if (silent != 0)
            fake->silentOperations = {silent};
    }
    // The rows share this path, and a file left behind would be in the way of the next one.
    const auto removeSocket = qScopeGuard([&] { QFile::remove(socket); });
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    // The private scheduler is the server the rest of the run expects.
    const auto restore =
        qScopeGuard([&] { qputenv("CUPS_SERVER", QFile::encodeName(m_scheduler)); });

    PrintServer server(deadline);
    QElapsedTimer clock;
    clock.start();
    const std::optional<QList<PrinterList::Entry>> printers = server.listPrinters();
    const auto took = std::chrono::milliseconds(clock.elapsed());
    QVERIFY2(took < reportBound, qPrintable(QString::number(took.count())));
    if (!silent && !away) {
        QVERIFY2(printers, qPrintable(server.errorString()));
        QCOMPARE(shown(*printers).join(u'\n'), expected);
        return;
    }
    QVERIFY(!printers);
    QVERIFY2(server.errorString().contains(expected), qPrintable(server.errorString()));
    // The user has to learn which server failed, so the message carries the socket's path.
    QVERIFY2(server.errorString().contains(socket), qPrintable(server.errorString()));
    if (silent != 0) {
        // The request did arrive, so the wait was for this operation's answer and not for the
        // connection.
        QVERIFY(fake->operations().contains(silent));
        // Not given up before the deadline, and not long after it.
        QVERIFY2(took >= deadline - 100ms, qPrintable(QString::number(took.count())));
    }
}

QTEST_MAIN(PrinterListTest)
#include "tst_printerlist.moc"
