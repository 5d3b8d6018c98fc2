#include "print/printserver.h"
#include "tests/support/nobodyrun.h"
#include "tests/support/runprogram.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

// Prints through a private CUPS scheduler set up as users have it: their own
// default printer and instances made with lpoptions (as the user nobody, in
// a home of the test's own), queues whose paper is not the sheet's, a queue
// that holds every job, a class whose printers are all stopped, and links
// that are slow or stop, through a relay of the test's own.
class PrintSetupsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void userDefault_data();
    void userDefault();
    void paper_data();
    void paper();
    void waitingJob_data();
    void waitingJob();
    void slowLink_data();
    void slowLink();

private:
    bool runFixture(const QStringList &arguments, QString *output = nullptr);
    void checkUserDefault();
    int jobsArrived() const;

    QTemporaryDir m_folder;
    QString m_schedulerFolder;
    QString m_scheduler; // CUPS_SERVER of the private scheduler
};

namespace {

using namespace std::chrono_literals;

// Short, so that the slow link outlasts it many times over.
constexpr auto deadline = 3s;
const char schedulerVariable[] = "RV61_TEST_SCHEDULER_FOLDER";

const QByteArray a4 = "iso_a4_210x297mm";
const QByteArray letter = "na_letter_8.5x11in";

QByteArray someDocument(qsizetype size)
{
    QByteArray document(size, Qt::Uninitialized);
    for (qsizetype at = 0; at < size; ++at)
        document[at] = char(QRandomGenerator::global()->bounded(256));
    return document;
}

// Runs a command line of lpoptions or lpadmin, as the test's user.
bool runCommand(const QString &command)
{
    QString output;
    QString failure;
    if (runProgram(QStringLiteral("sh"), {QStringLiteral("-c"), command}, &output, &failure))
        return true;
    qWarning().noquote() << command << failure;
    return false;
}

// A relay of the test's own on a loopback port, in front of the scheduler's
// socket: it passes what the client sends at most rate bytes a second, and
// stops reading a connection once it has passed stopAfter bytes of it.
// Each connection is relayed until either end closes it; the relay's loop
// is bounded by its life and by a count of turns.
class Relay
{
public:
    Relay(const QString &scheduler, qint64 rate, qint64 stopAfter)
        : m_scheduler(QFile::encodeName(scheduler)), m_rate(rate), m_stopAfter(stopAfter)
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) ||
            listen(m_listener, 16) ||
            getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length)) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~Relay()
    {
        m_end = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const Pair &pair : m_pairs) {
            close(pair.client);
            close(pair.server);
        }
        if (m_listener >= 0)
            close(m_listener);
    }
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;

    quint16 port() const { return m_port; }

private:
    struct Pair
    {
        int client = -1;
        int server = -1;
        qint64 passed = 0; // from the client
        bool done = false;
    };

    void run()
    {
        // Ten minutes of turns at most; the test ends it long before.
        constexpr int turns = 60000;
        QElapsedTimer clock;
        clock.start();
        qint64 allowance = 0;
        for (int turn = 0; turn < turns && !m_end; ++turn) {
            allowance = std::min<qint64>(allowance + m_rate * clock.restart() / 1000, m_rate / 10);
            std::vector<pollfd> watched{{m_listener, POLLIN, 0}};
            for (const Pair &pair : m_pairs) {
                const bool reading = !pair.done && pair.passed < m_stopAfter && allowance > 0;
                watched.push_back({pair.client, short(reading ? POLLIN : 0), 0});
                watched.push_back({pair.server, short(pair.done ? 0 : POLLIN), 0});
            }
            if (poll(watched.data(), watched.size(), 10) <= 0)
                continue;
            // A connection accepted now is watched from the next turn.
            const std::size_t pairs = m_pairs.size();
            if (watched[0].revents & POLLIN)
                accept();
            for (std::size_t i = 0; i < pairs; ++i) {
                Pair &pair = m_pairs[i];
                if (watched[1 + 2 * i].revents & (POLLIN | POLLHUP))
                    allowance -= pass(pair, pair.client, pair.server, allowance);
                if (watched[2 + 2 * i].revents & (POLLIN | POLLHUP))
                    pass(pair, pair.server, pair.client, 1 << 16);
            }
        }
    }

    void accept()
    {
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_scheduler.constData(),
                    std::min<std::size_t>(m_scheduler.size(), sizeof address.sun_path - 1));
        if (server < 0 ||
            ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(client);
            if (server >= 0)
                close(server);
            return;
        }
        m_pairs.push_back({client, server, 0, false});
    }

    qint64 pass(Pair &pair, int from, int to, qint64 most)
    {
        char buffer[65536];
        const qint64 room = from == pair.client ? std::min(most, m_stopAfter - pair.passed) : most;
        const ssize_t got =
            read(from, buffer, std::size_t(std::clamp<qint64>(room, 1, sizeof buffer)));
        if (got <= 0) {
            pair.done = true;
            shutdown(to, SHUT_WR);
            return 0;
        }
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t wrote = send(to, buffer + sent, std::size_t(got - sent), MSG_NOSIGNAL);
            if (wrote <= 0) {
                pair.done = true;
                return got;
            }
            sent += wrote;
        }
        if (from == pair.client)
            pair.passed += got;
        return got;
    }

    const QByteArray m_scheduler;
    const qint64 m_rate;
    const qint64 m_stopAfter;
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<Pair> m_pairs;
    std::atomic<bool> m_end = false;
    std::thread m_thread;
};

} // namespace

bool PrintSetupsTest::runFixture(const QStringList &arguments, QString *output)
{
    // The copy in the scheduler's folder: a copy of the test run as nobody
    // may not reach the project's folder.
    return runCupsdFixture(m_schedulerFolder + QStringLiteral("/private-cupsd.sh"),
                           m_schedulerFolder, arguments, output);
}

// The jobs the scheduler's queues have handed to its listener.
int PrintSetupsTest::jobsArrived() const
{
    return int(QDir(m_schedulerFolder + QStringLiteral("/jobs"))
                   .entryList({QStringLiteral("job-*.bin")}, QDir::Files)
                   .size());
}

void PrintSetupsTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    // A copy run as nobody uses the scheduler its parent started.
    m_schedulerFolder = qEnvironmentVariable(schedulerVariable);
    if (!m_schedulerFolder.isEmpty()) {
        m_scheduler = m_schedulerFolder + QStringLiteral("/cups.sock");
    } else {
        // A home of the test's own, whose lpoptions the rows write; a copy run
        // as nobody has one of its own.
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("home")));
        qputenv("HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("home"))));
        m_schedulerFolder = m_folder.path();
        QVERIFY(QFile::copy(QStringLiteral(PRIVATE_CUPSD_SCRIPT),
                            m_schedulerFolder + QStringLiteral("/private-cupsd.sh")));
        QVERIFY2(
            !QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                 .isEmpty(),
            "cupsd is not installed (Debian package cups)");
        QVERIFY(runFixture({QStringLiteral("start")}, &m_scheduler));
        const QString ppds = QStringLiteral(PRINTERS_FOLDER);
        QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("bookplates"),
                            QStringLiteral("--default")}));
        for (const char *queue : {"second", "keeper", "m1", "m2", "stopping"})
            QVERIFY(runFixture({QStringLiteral("add-queue"), QLatin1String(queue)}));
        QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("letteronly"),
                            QStringLiteral("--ppd"), ppds + QStringLiteral("/letter.ppd")}));
        QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("a4"),
                            QStringLiteral("--ppd"), QStringLiteral(MARGINS_PPD)}));
        QVERIFY(runFixture({QStringLiteral("hold-jobs"), QStringLiteral("keeper")}));
        QVERIFY(runFixture({QStringLiteral("add-class"), QStringLiteral("pair"),
                            QStringLiteral("m1"), QStringLiteral("m2")}));
        for (const char *queue : {"m1", "m2"})
            QVERIFY(runFixture({QStringLiteral("disable"), QLatin1String(queue)}));
    }
    // The scheduler's own client folder stands for /etc/cups.
    qputenv("CUPS_SERVERROOT", QFile::encodeName(m_schedulerFolder + QStringLiteral("/client")));
    qputenv("CUPS_SERVER", QFile::encodeName(m_scheduler));
}

void PrintSetupsTest::cleanupTestCase()
{
    if (qEnvironmentVariableIsEmpty(schedulerVariable))
        QVERIFY(runFixture({QStringLiteral("stop")}));
}

void PrintSetupsTest::userDefault_data()
{
    QTest::addColumn<QStringList>("commands"); // run as the user first
    QTest::addColumn<QString>("lpdest");
    QTest::addColumn<QString>("printerVariable");
    QTest::addColumn<QString>("usersFile");  // ~/.cups/lpoptions, written as it is
    QTest::addColumn<QString>("systemFile"); // $CUPS_SERVERROOT/lpoptions
    QTest::addColumn<QString>("printer");    // found; empty when not
    QTest::addColumn<QString>("expected");   // an option sent, a left-out one, or the error

    const QString none;
    const QStringList nothing;
    const QStringList instance{
        "lpoptions -p keeper/plates -o number-up=2 -o sides=two-sided-long-edge"};
    QTest::newRow("lpoptions -d names the default")
        << QStringList{"lpoptions -d second"} << none << none << none << none << "second" << none;
    // Made with number-up=2: sent without it, and with its other options.
    QTest::newRow("an instance is the default, with number-up=2")
        << (instance + QStringList{"lpoptions -d keeper/plates"}) << none << none << none << none
        << "keeper/plates"
        << "number-up=2";
    QTest::newRow("LPDEST names an instance")
        << instance << "keeper/plates" << none << none << none << "keeper/plates"
        << "number-up=2";
    QTest::newRow("LPDEST wins over lpoptions") << QStringList{"lpoptions -d keeper"} << "second"
                                                << none << none << none << "second" << none;
    QTest::newRow("PRINTER=lp names no printer")
        << QStringList{"lpoptions -d second"} << none << "lp" << none << none << "second" << none;
    QTest::newRow("the user's file wins over the system's")
        << QStringList{"lpoptions -d second"} << none << none << none << "Default keeper\n"
        << "second" << none;
    QTest::newRow("the system's file when the user's names none")
        << nothing << none << none << none << "Default second\n"
        << "second" << none;
    QTest::newRow("an instance takes its printer's options")
        << nothing << none << none
        << "Dest keeper sides=two-sided-long-edge\nDefault keeper/plates fit-to-page\n"
        << none << "keeper/plates"
        << "fit-to-page=true";
    QTest::newRow("a default in lpoptions that is not there")
        << nothing << none << none << "Default gone\n"
        << none << QString() << "names a printer that is not there: the print system (CUPS) at";
    QTest::newRow("an instance no file defines")
        << nothing << "second/nowhere" << none << none << none << QString()
        << "The printer \"second\" has no instance \"nowhere\"";
}

// As nobody, whose lpoptions -d writes ~/.cups/lpoptions; the superuser's
// would write the system's file.
void PrintSetupsTest::userDefault()
{
    QFETCH(QString, systemFile);
    if (NobodyRun::asSuperuser()) {
        QFile system(m_schedulerFolder + QStringLiteral("/client/lpoptions"));
        const auto removeSystemFile = qScopeGuard([&] { system.remove(); });
        if (!systemFile.isEmpty()) {
            QVERIFY(system.open(QIODevice::WriteOnly));
            system.write(systemFile.toUtf8());
            system.close();
            QVERIFY(system.setPermissions(system.permissions() | QFileDevice::ReadOther));
        }
        qputenv(schedulerVariable, QFile::encodeName(m_schedulerFolder));
        const auto unset = qScopeGuard([] { qunsetenv(schedulerVariable); });
        NobodyRun nobody;
        const bool passed = nobody.runCurrentRow();
        if (!passed)
            qInfo().noquote() << nobody.output();
        QVERIFY(passed);
        return;
    }
    checkUserDefault();
}

void PrintSetupsTest::checkUserDefault()
{
    QFETCH(QStringList, commands);
    QFETCH(QString, lpdest);
    QFETCH(QString, printerVariable);
    QFETCH(QString, usersFile);
    QFETCH(QString, printer);
    QFETCH(QString, expected);

    const QString home = QDir::homePath();
    QVERIFY(QDir(home + QStringLiteral("/.cups")).removeRecursively());
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.cups")));
    if (!usersFile.isEmpty()) {
        QFile file(home + QStringLiteral("/.cups/lpoptions"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(usersFile.toUtf8());
    }
    for (const QString &command : std::as_const(commands))
        QVERIFY(runCommand(command));
    // lp itself finds the same printer.
    if (!printer.isEmpty() && lpdest.isEmpty() && printerVariable.isEmpty()) {
        QString said;
        QString failure;
        QVERIFY2(runProgram(QStringLiteral("lpstat"), {QStringLiteral("-d")}, &said, &failure),
                 qPrintable(failure));
        QVERIFY2(said.contains(printer), qPrintable(said));
    }
    if (!lpdest.isEmpty())
        qputenv("LPDEST", lpdest.toUtf8());
    if (!printerVariable.isEmpty())
        qputenv("PRINTER", printerVariable.toUtf8());
    const auto unset = qScopeGuard([] {
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");
    });

    PrintServer server(deadline);
    const std::optional<Printer> found = server.findPrinter(QString());
    if (printer.isEmpty()) {
        QVERIFY(!found);
        QVERIFY2(server.errorString().contains(expected), qPrintable(server.errorString()));
        return;
    }
    QVERIFY2(found, qPrintable(server.errorString()));
    QCOMPARE(found->shownName(), printer);
    QCOMPARE(server.printerName(), printer);
    if (expected.isEmpty())
        return;
    // The layout's own options are left out and named; the others are sent.
    QCOMPARE(found->leftOut, QStringList{expected});
    const JobFate fate = server.submit("setups", someDocument(2000));
    QVERIFY2(fate.outcome == JobFate::Outcome::Sent, qPrintable(fate.message));
    QString attributes;
    QVERIFY(runFixture({QStringLiteral("job-attributes"), QString::number(fate.job)}, &attributes));
    QVERIFY2(attributes.contains(QStringLiteral("sides (keyword) = two-sided-long-edge")),
             qPrintable(attributes));
    QVERIFY2(!attributes.contains(QStringLiteral("number-up")), qPrintable(attributes));
    QVERIFY2(!attributes.contains(QStringLiteral("fit-to-page")), qPrintable(attributes));
}

void PrintSetupsTest::paper_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QByteArray>("media");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected"); // the refusal or the note; empty for none
    // Its media-supported as the server sent it, for a job to ask for.
    QTest::addColumn<QList<QByteArray>>("names");

    QTest::newRow("a Letter-only queue and an A4 sheet")
        << "letteronly" << a4 << false
        << "The printer \"letteronly\" has no paper of the sheet's size: the sheet is A4 (210 x "
           "297 mm), and the printer has Letter (215.9 x 279.4 mm). Nothing was printed."
        << QList<QByteArray>{};
    QTest::newRow("a Letter-only queue and a Letter sheet")
        << "letteronly" << letter << true << QString() << QList<QByteArray>{letter};
    QTest::newRow("a Letter sheet on an A4 queue")
        << "a4" << letter << true << "; the job asks for Letter" << QList<QByteArray>{a4, letter};
    QTest::newRow("an A4 sheet on an A4 queue")
        << "a4" << a4 << true << QString() << QList<QByteArray>{a4, letter};
    // A raw queue lists no sizes: it takes any.
    QTest::newRow("a raw queue") << "second" << a4 << true << QString() << QList<QByteArray>{};
}

void PrintSetupsTest::paper()
{
    QFETCH(QString, queue);
    QFETCH(QByteArray, media);
    QFETCH(bool, found);
    QFETCH(QString, expected);
    QFETCH(QList<QByteArray>, names);

    PrintServer server(deadline);
    const std::optional<Printer> printer = server.findPrinter(queue, media);
    QCOMPARE(bool(printer), found);
    if (!found) {
        QCOMPARE(server.errorString(), expected);
        return;
    }
    if (expected.isEmpty())
        QCOMPARE(printer->paperNote, QString());
    else
        QVERIFY2(printer->paperNote.contains(expected), qPrintable(printer->paperNote));
    QCOMPARE(printer->mediaSupported(), names);
}

void PrintSetupsTest::waitingJob_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<bool>("stopAfterLookup");
    QTest::addColumn<QString>("note");

    QTest::newRow("a queue that holds every job")
        << "keeper" << false << "sent, but held until released: job-hold-until-specified; lp -i ";
    QTest::newRow("a class whose printers are all stopped")
        << "pair" << false
        << "sent, but the printer is stopped: every printer of the class \"pair\" is stopped "
           "(m1, m2)";
    QTest::newRow("a printer stopped after the lookup")
        << "stopping" << true
        << "sent, but the printer is stopped: it prints once the printer "
           "is started again (cupsenable stopping)";
    QTest::newRow("a printer that prints") << "second" << false << QString();
}

void PrintSetupsTest::waitingJob()
{
    QFETCH(QString, queue);
    QFETCH(bool, stopAfterLookup);
    QFETCH(QString, note);

    PrintServer server(deadline);
    QVERIFY2(server.findPrinter(queue), qPrintable(server.errorString()));
    if (stopAfterLookup)
        QVERIFY(runFixture({QStringLiteral("disable"), queue}));
    const int arrived = jobsArrived();
    const JobFate fate = server.submit("setups", someDocument(2000));
    QVERIFY2(fate.outcome == JobFate::Outcome::Sent, qPrintable(fate.message));
    QVERIFY(fate.job > 0);
    if (note.isEmpty()) {
        QCOMPARE(fate.note, QString());
        // It prints, so the listener gets it.
        QVERIFY(runFixture({QStringLiteral("wait-job"), QString::number(arrived + 1)}));
    } else
        QVERIFY2(fate.note.startsWith(note), qPrintable(fate.note));
}

void PrintSetupsTest::slowLink_data()
{
    QTest::addColumn<qint64>("rate");      // of the link, bytes a second
    QTest::addColumn<qint64>("stopAfter"); // bytes of a connection it passes at most
    QTest::addColumn<int>("size");         // of the job

    // Over 1 MB at 50 KB/s: some twenty seconds, many times the deadline.
    QTest::newRow("a link throttled to 50 KB/s") << qint64(50000) << qint64(1) << 1100000;
    QTest::newRow("a link that stops reading") << qint64(1) << qint64(64 * 1024) << (8 << 20);
}

void PrintSetupsTest::slowLink()
{
    QFETCH(qint64, rate);
    QFETCH(qint64, stopAfter);
    QFETCH(int, size);
    const bool stops = rate == 1;

    QString before;
    QVERIFY(runFixture({QStringLiteral("pending-jobs")}, &before));
    Relay relay(m_scheduler, stops ? qint64(100) << 20 : rate, stops ? stopAfter : qint64(1) << 40);
    QVERIFY(relay.port() != 0);
    qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(relay.port()).toLatin1());
    const auto restore =
        qScopeGuard([&] { qputenv("CUPS_SERVER", QFile::encodeName(m_scheduler)); });

    PrintServer server(deadline);
    QVERIFY2(server.findPrinter(QStringLiteral("second")), qPrintable(server.errorString()));
    const QByteArray document = someDocument(size);
    const int arrived = jobsArrived();
    QElapsedTimer clock;
    clock.start();
    const JobFate fate = server.submit("setups", document);
    qInfo("ended after %lld ms: %s", static_cast<long long>(clock.elapsed()),
          qPrintable(fate.message));
    if (!stops) {
        QVERIFY2(fate.outcome == JobFate::Outcome::Sent, qPrintable(fate.message));
        // It outlasted the deadline many times: it was never cut off.
        QVERIFY(clock.elapsed() > 3 * std::chrono::milliseconds(deadline).count());
        QString jobFile;
        QVERIFY(runFixture({QStringLiteral("wait-job"), QString::number(arrived + 1)}, &jobFile));
        QFile job(jobFile.trimmed());
        QCOMPARE(job.size(), qint64(size));
        // One job, not one for each try.
        QCOMPARE(jobsArrived(), arrived + 1);
        return;
    }
    QCOMPARE(fate.outcome, JobFate::Outcome::NotPrinted);
    const QRegularExpression taken(QStringLiteral(
        "stopped taking the print job: it took nothing for 3 seconds, after about (\\d+) of its "
        "(\\d+) bytes, so nothing was printed\\.$"));
    const QRegularExpressionMatch match = taken.match(fate.message);
    QVERIFY2(match.hasMatch(), qPrintable(fate.message));
    // What the relay and the kernels between took, and not the whole job.
    QVERIFY(match.captured(1).toLongLong() >= stopAfter - 4096);
    QVERIFY(match.captured(1).toLongLong() < size);
    QCOMPARE(match.captured(2).toLongLong(), qint64(size));
    // The job it made was cancelled.
    QString after;
    QVERIFY(runFixture({QStringLiteral("pending-jobs")}, &after));
    QCOMPARE(after.trimmed(), before.trimmed());
}

QTEST_GUILESS_MAIN(PrintSetupsTest)
#include "tst_printsetups.moc"
