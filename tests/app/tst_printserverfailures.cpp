#include "bookplates/cupsprinttarget.h"
#include "tests/support/fakeippserver.h"
#include "tests/support/runprogram.h"
#include "tests/support/windowdriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

// Prints from the real window through the real CUPS target to print servers
// that fail as they do in an office: one that takes the connection and never
// answers, one whose connection never completes, one that refuses it, the
// private scheduler stopped between the lookup and the job, and a name that
// does not resolve. Each is reported in time with its cause, the queue stays,
// and the window keeps handling events while it waits.
class PrintServerFailureTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void failureIsReportedInTime_data();
    void failureIsReportedInTime();
    void waitingJobIsTold_data();
    void waitingJobIsTold();

private:
    bool runFixture(const QStringList &arguments, QString *output = nullptr);
    void runInPrivateNetwork();

    QTemporaryDir m_folder;
    QString m_scheduler; // CUPS_SERVER of the private scheduler
};

namespace {

using namespace std::chrono_literals;

// Short, so that the test is quick; the program's own is proved end to end.
constexpr auto deadline = 3s;
// The program reports by the deadline after Return; this only catches a
// hang, on a machine busy with other work.
constexpr auto reportBound = 25s;

const QString printWarning = QStringLiteral("Implementation crude so far. Do not put more than "
                                            "a page's worth of lines on memo before printing!");
const char privateNetworkVariable[] = "RV61_TEST_IN_PRIVATE_NETWORK";
// A name the private network's hosts file gives 127.0.0.1 and ::1.
const char twoAddressName[] = "printers.rv61.test";

bool inPrivateNetwork()
{
    return qEnvironmentVariableIsSet(privateNetworkVariable);
}

// A loopback listening socket, of the test's own.
int listeningSocket(int backlog, quint16 *port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

// A server that accepts every connection and never says a word.
class SilentServer
{
public:
    SilentServer() : m_listener(listeningSocket(16, &m_port))
    {
        if (m_listener < 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
                m_connections.push_back(connection);
        });
    }
    ~SilentServer()
    {
        m_notifier.reset();
        for (const int connection : m_connections)
            close(connection);
        if (m_listener >= 0)
            close(m_listener);
    }
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;

    bool isListening() const { return m_listener >= 0; }
    quint16 port() const { return m_port; }
    std::size_t accepted() const { return m_connections.size(); }

private:
    quint16 m_port = 0;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<int> m_connections;
};

// A listening socket of the kernel's own that is never accepted from, its
// backlog filled, so a further connection attempt never completes.
class FullBacklog
{
public:
    FullBacklog() : m_listener(listeningSocket(0, &m_port))
    {
        if (m_listener < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        const socklen_t length = sizeof address;
        // Connections complete until the backlog is full; the first that does
        // not shows it is.
        for (int tries = 0; tries < 64; ++tries) {
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            m_fillers.push_back(filler);
            ::connect(filler, reinterpret_cast<sockaddr *>(&address), length);
            pollfd done{filler, POLLOUT, 0};
            if (poll(&done, 1, 500) == 0) {
                m_full = true;
                return;
            }
        }
    }
    ~FullBacklog()
    {
        for (const int filler : m_fillers)
            close(filler);
        if (m_listener >= 0)
            close(m_listener);
    }
    FullBacklog(const FullBacklog &) = delete;
    FullBacklog &operator=(const FullBacklog &) = delete;

    bool isFull() const { return m_full; }
    quint16 port() const { return m_port; }

private:
    quint16 m_port = 0;
    int m_listener = -1;
    bool m_full = false;
    std::vector<int> m_fillers;
};

// A loopback port nothing listens on.
quint16 closedPort()
{
    quint16 port = 0;
    const int listener = listeningSocket(1, &port);
    if (listener >= 0)
        close(listener);
    return port;
}

// The program's CUPS target, kept by the test, which can do something of the
// test's own once the printer has been looked up. The target looks it up
// while the page is drawn, so the hook waits for the lookup.
class TargetWithHook : public ForwardingPrintTarget
{
public:
    TargetWithHook(CupsPrintTarget &target, std::function<void()> afterLookup)
        : ForwardingPrintTarget(target), m_target(target), m_afterLookup(std::move(afterLookup))
    {}

    bool beginDocument() override
    {
        const bool begun = ForwardingPrintTarget::beginDocument();
        if (begun && m_afterLookup && m_target.printerFound())
            m_afterLookup();
        return begun;
    }

private:
    CupsPrintTarget &m_target;
    std::function<void()> m_afterLookup;
};

// Counts the paints of a widget and the turns of a timer while the window is
// printing with no message box over it, and what the window showed then.
class WaitWatcher : public QObject
{
public:
    explicit WaitWatcher(TRV61f1 *window) : m_window(window)
    {
        window->installEventFilter(this);
        connect(&m_timer, &QTimer::timeout, this, &WaitWatcher::tick);
        m_timer.start(20);
    }

    int ticks = 0;
    int paints = 0;
    bool probed = false;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QStringList enabledButtons;
    bool closeAccepted = true;
    bool visibleAfterClose = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && printing())
            ++paints;
        return false;
    }

private:
    // Print is off only while a print is under way.
    bool printing() const
    {
        return !QApplication::activeModalWidget() &&
               !m_window->findChild<QPushButton *>(QStringLiteral("buPrint"))->isEnabled();
    }

    void tick()
    {
        if (!printing())
            return;
        ++ticks;
        m_window->update();
        if (probed || ticks < 5)
            return;
        probed = true;
        cursor = m_window->cursor().shape();
        for (const char *name : {"buAdd", "buPrint", "buClearMemo"}) {
            if (m_window->findChild<QPushButton *>(QLatin1String(name))->isEnabled())
                enabledButtons << QLatin1String(name);
        }
        closeAccepted = m_window->close();
        visibleAfterClose = m_window->isVisible();
    }

    TRV61f1 *m_window;
    QTimer m_timer;
};

} // namespace

bool PrintServerFailureTest::runFixture(const QStringList &arguments, QString *output)
{
    return runCupsdFixture(QStringLiteral(PRIVATE_CUPSD_SCRIPT), m_folder.path(), arguments,
                           output);
}

void PrintServerFailureTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // No client.conf, lpoptions or environment of this machine picks another
    // printer or server than the test's.
    qputenv("CUPS_SERVERROOT", QFile::encodeName(m_folder.filePath(QStringLiteral("client"))));
    qputenv("HOME", QFile::encodeName(m_folder.path()));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    // No network here, so no scheduler either: only the name case runs.
    if (inPrivateNetwork())
        return;
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                             {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                  .isEmpty(),
             "cupsd is not installed (Debian package cups)");
    QVERIFY(runFixture({QStringLiteral("start")}, &m_scheduler));
    QVERIFY(runFixture(
        {QStringLiteral("add-queue"), QStringLiteral("bookplates"), QStringLiteral("--default")}));
}

void PrintServerFailureTest::cleanupTestCase()
{
    if (!inPrivateNetwork())
        QVERIFY(runFixture({QStringLiteral("stop")}));
}

void PrintServerFailureTest::failureIsReportedInTime_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("plates");
    QTest::addColumn<bool>("waits"); // the failure takes time to show, so the window waits
    QTest::newRow("silent server") << "silent" << 2 << true;
    QTest::newRow("silent server, empty queue") << "silent" << 0 << true;
    QTest::newRow("connection never completes") << "backlog" << 2 << true;
    QTest::newRow("connection refused") << "refused" << 2 << false;
    QTest::newRow("unresolvable name") << "unresolvable" << 2 << false;
    QTest::newRow("scheduler stopped after the lookup") << "stopped" << 2 << true;
    // The job was sent: the queue is emptied, so the next Print sends none of
    // its plates again.
    QTest::newRow("answer to the whole job lost") << "answer lost" << 2 << false;
    // libcups' own lookup, tried after a failed one, would wait a minute.
    QTest::newRow("lookup stalls after the default is named") << "lookup stalls" << 2 << true;
    QTest::newRow("LPDEST names a queue of a stopped scheduler") << "lpdest stopped" << 2 << true;
    QTest::newRow("server asks for a login") << "login" << 2 << false;
    QTest::newRow("a web server that is not CUPS") << "not cups" << 2 << false;
    QTest::newRow("an answer that is not IPP") << "garbage" << 2 << false;
    QTest::newRow("an OK answer that names no default printer") << "no default" << 2 << false;
    QTest::newRow("refused at every address of the name") << "two addresses" << 2 << false;
    QTest::newRow("TLS required by a silent server") << "tls silent" << 2 << true;
    // Answers that keep coming, or send the request elsewhere: libcups' own
    // calls would wait for as long as the server likes.
    QTest::newRow("an endless answer to the lookup") << "endless lookup" << 2 << true;
    QTest::newRow("an endless answer to Create-Job") << "endless create-job" << 2 << true;
    QTest::newRow("a redirect") << "redirect" << 2 << false;
}

void PrintServerFailureTest::failureIsReportedInTime()
{
    QFETCH(QString, server);
    QFETCH(int, plates);
    QFETCH(bool, waits);
    const bool privateNetworkCase = server == u"unresolvable" || server == u"two addresses";
    if (privateNetworkCase && !inPrivateNetwork())
        return runInPrivateNetwork();
    if (!privateNetworkCase && inPrivateNetwork())
        QSKIP("runs outside the private network");

    std::optional<SilentServer> silent;
    std::optional<FullBacklog> backlog;
    std::optional<FakeIppServer> fake;
    QString serverSetting;
    QString expectedServer;
    QString expectedCause;
    QString otherCause; // another part of the report, when it has one
    std::function<void()> afterLookup;
    const pid_t scheduler = [&] {
        QFile pidFile(m_folder.filePath(QStringLiteral("cupsd.pid")));
        return pidFile.open(QIODevice::ReadOnly) ? pid_t(pidFile.readAll().trimmed().toInt()) : 0;
    }();
    const auto restoreEnvironment = qScopeGuard([] {
        qunsetenv("LPDEST");
        qunsetenv("CUPS_ENCRYPTION");
    });
    if (server == u"silent" || server == u"tls silent") {
        silent.emplace();
        QVERIFY(silent->isListening());
        serverSetting = QStringLiteral("127.0.0.1:%1").arg(silent->port());
        expectedCause = QStringLiteral("took the connection but did not answer within 3 seconds");
        if (server == u"tls silent") {
            qputenv("CUPS_ENCRYPTION", "Required");
            expectedCause = QStringLiteral("it took the connection, but the secure (TLS) "
                                           "connection was not set up within 3 seconds");
        }
    } else if (server == u"backlog") {
        backlog.emplace();
        QVERIFY2(backlog->isFull(), "the listener's backlog did not fill");
        serverSetting = QStringLiteral("127.0.0.1:%1").arg(backlog->port());
        expectedCause = QStringLiteral("did not take the connection within 3 seconds");
    } else if (server == u"answer lost" || server == u"lookup stalls" || server == u"login" ||
               server == u"not cups" || server == u"garbage" || server == u"no default" ||
               server.startsWith(u"endless") || server == u"redirect") {
        serverSetting = m_folder.filePath(QStringLiteral("fake.sock"));
        QFile::remove(serverSetting);
        fake.emplace(serverSetting, FakeIppServer::Document::Take);
        QVERIFY(fake->isListening());
        if (server == u"answer lost") {
            fake->silentOperations = {FakeIppServer::sendDocument};
        } else if (server == u"lookup stalls") {
            // CUPS-Get-Printers too, which libcups' own lookup would ask.
            fake->silentOperations = {FakeIppServer::getPrinterAttributes, 0x4002};
            expectedCause =
                QStringLiteral("took the connection but did not answer within 3 seconds");
        } else if (server.startsWith(u"endless")) {
            fake->endlessOperations = {server == u"endless lookup" ? FakeIppServer::cupsGetDefault
                                                                   : FakeIppServer::createJob};
            expectedCause =
                QStringLiteral("began an answer but did not finish it within 3 seconds");
        } else if (server == u"redirect") {
            fake->redirectTo = "ipp://elsewhere.rv61.test/printers/fake";
            expectedCause =
                QStringLiteral("sent the request on to "
                               "\"ipp://elsewhere.rv61.test/printers/fake\" (HTTP 307)");
        } else if (server == u"garbage") {
            fake->garbage = true;
            expectedCause = QStringLiteral("gave an answer that is not IPP");
        } else if (server == u"no default") {
            fake->withoutDefault = true;
            expectedCause = QStringLiteral("No default printer is set up.");
        } else if (server == u"not cups") {
            fake->notCups = true;
            expectedCause = QStringLiteral("Not a CUPS server (HTTP 404)");
        } else {
            fake->asksForLogin = true;
            expectedCause = QStringLiteral("asks for a login; printing needs a server that "
                                           "accepts this user without one");
        }
    } else if (server == u"refused") {
        serverSetting = QStringLiteral("127.0.0.1:%1").arg(closedPort());
        expectedCause = QStringLiteral("refused the connection (Connection refused)");
    } else if (server == u"two addresses") {
        // The private network's hosts file gives the name both loopback
        // addresses, where nothing listens: each is named with its cause.
        serverSetting = QStringLiteral("%1:%2").arg(QLatin1String(twoAddressName)).arg(9);
        expectedCause = QStringLiteral("at 127.0.0.1:9, it refused the connection (Connection "
                                       "refused)");
        otherCause = QStringLiteral("at [::1]:9, it refused the connection (Connection refused)");
    } else if (server == u"unresolvable") {
        serverSetting = QStringLiteral("printers.rv61.invalid:631");
        expectedCause = QStringLiteral("the name does not resolve");
    } else if (server == u"lpdest stopped") {
        QVERIFY(scheduler > 0);
        serverSetting = m_scheduler;
        expectedCause = QStringLiteral("took the connection but did not answer within 3 seconds");
        qputenv("LPDEST", "bookplates");
    } else {
        QVERIFY(scheduler > 0);
        serverSetting = m_scheduler;
        expectedCause = QStringLiteral("took the connection but did not answer within 3 seconds");
        afterLookup = [scheduler] { kill(scheduler, SIGSTOP); };
    }
    // A server that has no default printer is not at fault, and is not named.
    if (server != u"no default")
        expectedServer = QStringLiteral("\"%1\"").arg(serverSetting);
    const bool stoppedBefore = server == u"lpdest stopped";
    const auto resume = qScopeGuard([&] {
        if (afterLookup || stoppedBefore)
            kill(scheduler, SIGCONT);
    });

    QTemporaryDir settingsFolder;
    CupsPrintTarget target(deadline);
    auto window = std::make_unique<TRV61f1>(TRV61f1::Environment{
        [&] { return settingsFolder.path(); },
        [&] { return std::make_unique<TargetWithHook>(target, afterLookup); }});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *memo = window->findChild<QWidget *>(QStringLiteral("meBookPlates"));
    auto *platesLabel = window->findChild<QLabel *>(QStringLiteral("laPlates"));
    auto *thirdLine = window->findChild<QLineEdit *>(QStringLiteral("eThirdLine"));
    const auto button = [&](const char *name) {
        return window->findChild<QPushButton *>(QLatin1String(name));
    };
    MessageBoxAnswerer answerer;
    for (int plate = 1; plate <= std::max(plates, 1); ++plate) {
        thirdLine->selectAll();
        QTest::keyClicks(thirdLine, QStringLiteral("Title %1").arg(plate));
        QTest::mouseClick(button("buAdd"), Qt::LeftButton);
    }
    qsizetype boxesBefore = 0;
    if (plates == 0) {
        // Print stays on after a print that worked, which leaves the queue empty.
        qputenv("CUPS_SERVER", m_scheduler.toLocal8Bit());
        QTest::mouseClick(button("buPrint"), Qt::LeftButton);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(platesLabel->text(), QStringLiteral("Bookplates waiting for printing: 0"));
        boxesBefore = 1;
    }
    const QString memoBefore = memo->property("plainText").toString();
    const QString countBefore = platesLabel->text();
    qputenv("CUPS_SERVER", serverSetting.toLocal8Bit());

    if (stoppedBefore)
        kill(scheduler, SIGSTOP);
    const WaitWatcher watcher(window.get());
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button("buPrint"), Qt::LeftButton);
    const auto took = std::chrono::milliseconds(clock.elapsed());

    qInfo("reported after %lld ms", static_cast<long long>(took.count()));
    QVERIFY2(took < reportBound, qPrintable(QStringLiteral("took %1 ms").arg(took.count())));
    const QList<MessageBoxAnswerer::SeenBox> boxes = answerer.seen().mid(boxesBefore);
    if (server == u"answer lost") {
        // Only the warning: the job was sent, as the server told when asked.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(memo->property("plainText").toString(), QString());
        QCOMPARE(platesLabel->text(), QStringLiteral("Bookplates waiting for printing: 0"));
        const QList<int> operations = fake->operations();
        QCOMPARE(operations.count(FakeIppServer::createJob), 1);
        QVERIFY(operations.contains(FakeIppServer::getJobAttributes));
        QVERIFY(!operations.contains(FakeIppServer::cancelJob));
        return;
    }
    QVERIFY(boxes.size() >= 2);
    if (server == u"silent")
        QVERIFY(silent->accepted() > 0);
    QCOMPARE(boxes.at(0).text, printWarning);
    const QString report = boxes.at(1).text;
    qInfo().noquote() << report;
    QVERIFY2(report.contains(expectedServer) && report.contains(expectedCause) &&
                 report.contains(otherCause),
             qPrintable(report));
    QCOMPARE(boxes.at(1).buttons, (QStringList{"Carry on", "End program"}));

    // The queue is kept, and Print can be tried again.
    QCOMPARE(memo->property("plainText").toString(), memoBefore);
    QCOMPARE(platesLabel->text(), countBefore);
    QVERIFY(button("buPrint")->isEnabled());
    QVERIFY(button("buClearMemo")->isEnabled());
    QVERIFY(!button("buAdd")->isEnabled());
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);

    if (waits) {
        QVERIFY2(watcher.ticks >= 10, qPrintable(QString::number(watcher.ticks)));
        QVERIFY2(watcher.paints >= 1, qPrintable(QString::number(watcher.paints)));
        QVERIFY(watcher.probed);
        QCOMPARE(watcher.cursor, Qt::BusyCursor);
        QCOMPARE(watcher.enabledButtons, QStringList());
        // A close during the print waits for it, then meets the guard.
        QVERIFY(!watcher.closeAccepted);
        QVERIFY(watcher.visibleAfterClose);
        if (plates > 0) {
            QCOMPARE(boxes.size(), 3);
            QVERIFY(boxes.at(2).text.startsWith(QStringLiteral("There's something in the print")));
            QVERIFY(window->isVisible());
        } else {
            QCOMPARE(boxes.size(), 2);
            QVERIFY(!window->isVisible());
            QVERIFY(QFile::exists(settingsFolder.filePath(QStringLiteral("RV61ini.txt"))));
            return;
        }
    }
    // After the report, Clear memo and Quit work as ever.
    const qsizetype boxesAfter = answerer.seen().size();
    QTest::mouseClick(button("buClearMemo"), Qt::LeftButton);
    QCOMPARE(platesLabel->text(), QStringLiteral("Bookplates waiting for printing: 0"));
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QCOMPARE(answerer.seen().size(), boxesAfter);
}

// A job that was sent but waits empties the queue as any print that was
// sent, and the window then says why it waits, or which options of the
// user's lpoptions instance it left out; a job that prints says nothing more.
void PrintServerFailureTest::waitingJobIsTold_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("note"); // how the box begins; empty for no box

    QTest::newRow("a queue that holds every job")
        << "held"
        << "The bookplates were sent, but held until released: job-hold-until-specified; lp -i ";
    QTest::newRow("a class whose printers are all stopped")
        << "stopped class"
        << "The bookplates were sent, but the printer is stopped: every printer of the class "
           "\"shelf\" is stopped (left, right).";
    QTest::newRow("an instance whose number-up is left out")
        << "instance"
        << "The options number-up=2 of the printer \"bookplates/window\" in lpoptions were left "
           "out, as they would move the printed lines.";
    QTest::newRow("a queue that prints") << "plain"
                                         << "";
}

void PrintServerFailureTest::waitingJobIsTold()
{
    QFETCH(QString, setUp);
    QFETCH(QString, note);

    qputenv("CUPS_SERVER", m_scheduler.toLocal8Bit());
    QFile options(m_folder.filePath(QStringLiteral(".cups/lpoptions")));
    QStringList made; // queues and classes, the class first
    const auto restore = qScopeGuard([&] {
        qunsetenv("LPDEST");
        options.remove();
        for (const QString &queue : std::as_const(made))
            QVERIFY(runFixture({QStringLiteral("remove-queue"), queue}));
        QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("bookplates"),
                            QStringLiteral("--default")}));
    });
    if (setUp == u"held") {
        made = QStringList{QStringLiteral("held")};
        QVERIFY(runFixture(
            {QStringLiteral("add-queue"), QStringLiteral("held"), QStringLiteral("--default")}));
        QVERIFY(runFixture({QStringLiteral("hold-jobs"), QStringLiteral("held")}));
    } else if (setUp == u"stopped class") {
        const QStringList members{QStringLiteral("left"), QStringLiteral("right")};
        for (const QString &member : members) {
            made.append(member);
            QVERIFY(runFixture({QStringLiteral("add-queue"), member}));
        }
        made.prepend(QStringLiteral("shelf"));
        QVERIFY(runFixture(QStringList{QStringLiteral("add-class"), QStringLiteral("shelf")} +
                           members));
        for (const QString &member : members)
            QVERIFY(runFixture({QStringLiteral("disable"), member}));
        qputenv("LPDEST", "shelf");
    } else if (setUp == u"instance") {
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral(".cups")));
        QVERIFY(options.open(QIODevice::WriteOnly));
        options.write("Default bookplates/window number-up=2\n");
        options.close();
    }

    QTemporaryDir settingsFolder;
    auto window = std::make_unique<TRV61f1>(TRV61f1::Environment{
        [&] { return settingsFolder.path(); }, [] { return std::make_unique<CupsPrintTarget>(); }});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *memo = window->findChild<QWidget *>(QStringLiteral("meBookPlates"));
    auto *platesLabel = window->findChild<QLabel *>(QStringLiteral("laPlates"));
    auto *thirdLine = window->findChild<QLineEdit *>(QStringLiteral("eThirdLine"));
    const auto button = [&](const char *name) {
        return window->findChild<QPushButton *>(QLatin1String(name));
    };
    thirdLine->selectAll();
    QTest::keyClicks(thirdLine, QStringLiteral("Collected Poems"));
    QTest::mouseClick(button("buAdd"), Qt::LeftButton);

    MessageBoxAnswerer answerer;
    QTest::mouseClick(button("buPrint"), Qt::LeftButton);
    const QList<MessageBoxAnswerer::SeenBox> boxes = answerer.seen();

    // Sent, so emptied, as any print that was sent.
    QCOMPARE(memo->property("plainText").toString(), QString());
    QCOMPARE(platesLabel->text(), QStringLiteral("Bookplates waiting for printing: 0"));
    QVERIFY(button("buPrint")->isEnabled());
    QVERIFY(!boxes.isEmpty());
    QCOMPARE(boxes.at(0).text, printWarning);
    if (note.isEmpty()) {
        QCOMPARE(boxes.size(), 1);
    } else {
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes.at(1).text.startsWith(note), qPrintable(boxes.at(1).text));
        QCOMPARE(boxes.at(1).buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(boxes.at(1).position, window->pos() + QPoint(10, 60));
    }
    // Nothing waits in the window, so it closes without a word.
    QVERIFY(window->close());
    QCOMPARE(answerer.seen().size(), boxes.size());
}

// Outside any network, a name cannot be looked up, and one can be given the
// addresses a case needs: such cases run in a copy of this test in network
// and mount namespaces of its own.
void PrintServerFailureTest::runInPrivateNetwork()
{
    QFile hosts(m_folder.filePath(QStringLiteral("hosts")));
    QVERIFY(hosts.open(QIODevice::WriteOnly));
    hosts.write(QByteArray("127.0.0.1 ") + twoAddressName + "\n::1 " + twoAddressName + "\n");
    hosts.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(privateNetworkVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Root may make the namespaces; anyone else makes a user namespace first.
    // The copy has a hosts file of its own and its own loopback addresses.
    QStringList arguments{geteuid() == 0 ? QStringLiteral("--net") : QStringLiteral("-rn"),
                          QStringLiteral("--mount"),
                          QStringLiteral("sh"),
                          QStringLiteral("-c"),
                          QStringLiteral("mount --bind \"$1\" /etc/hosts && ip link set lo up && "
                                         "exec \"$2\" \"$3\""),
                          QStringLiteral("sh"),
                          hosts.fileName()};
    arguments << QCoreApplication::applicationFilePath()
              << QStringLiteral("failureIsReportedInTime:") +
                     QLatin1String(QTest::currentDataTag());
    child.start(QStringLiteral("unshare"), arguments);
    QVERIFY2(child.waitForFinished(120000), "the copy in a private network did not finish");
    const QString output = QString::fromLocal8Bit(child.readAll());
    const bool exitedCleanly = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    const bool casePassed = output.contains(
        QStringLiteral("PASS   : PrintServerFailureTest::failureIsReportedInTime("));
    // A failure message is cut at 1 KiB, and a sanitizer's report comes last:
    // the copy's output is shown whole.
    if (!exitedCleanly || !casePassed)
        qInfo().noquote().nospace() << "output of the copy in a private network:\n" << output;
    QVERIFY2(exitedCleanly, qPrintable(QStringLiteral("the copy ended with status %1 (%2)")
                                           .arg(child.exitCode())
                                           .arg(child.exitStatus() == QProcess::NormalExit
                                                    ? QStringLiteral("exited")
                                                    : QStringLiteral("crashed"))));
    QVERIFY(casePassed);
}

QTEST_MAIN(PrintServerFailureTest)
#include "tst_printserverfailures.moc"
