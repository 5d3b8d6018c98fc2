#include "print/backgroundwork.h"
#include "print/cupslibrary.h"
#include "print/printserverconnection.h"
#include "tests/support/fakeippserver.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace std::chrono_literals;

// Sends a large job to a print server of the test's own that takes its
// document slowly, or stops taking it, with a short deadline: a slow upload
// that goes on is not cut off by the deadline, one that stops is reported
// soon with its cause, and a job stopped or failed half way is cancelled.
// A job whose answer is lost is reported by what the server then tells of it.
// Answers no server should give (endless, too long, to another request, a
// redirect, a job without its ID) are each reported within the deadline.
class PrintServerConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void largeDocument_data();
    void largeDocument();
    void brokenAnswer_data();
    void brokenAnswer();

private:
    QTemporaryDir m_folder;
};

namespace {

// Short, so that the slow upload outlasts it twice over; long enough that a
// busy machine never keeps the test's server from its events that long.
constexpr auto patience = 3000ms;
// Only catches a hang: the failures come after a few seconds.
constexpr auto reportBound = 60s;
constexpr int small = 10000;

} // namespace

void PrintServerConnectionTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // No client.conf, lpoptions or environment of this machine is used.
    qputenv("CUPS_SERVERROOT", QFile::encodeName(m_folder.filePath(QStringLiteral("client"))));
    qputenv("HOME", QFile::encodeName(m_folder.path()));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
}

void PrintServerConnectionTest::largeDocument_data()
{
    QTest::addColumn<int>("document");  // FakeIppServer::Document
    QTest::addColumn<int>("size");      // of the document, in bytes
    QTest::addColumn<bool>("stop");     // the caller stops the job once its document begins
    QTest::addColumn<int>("silent");    // an operation the server never answers; 0 for none
    QTest::addColumn<QString>("error"); // part of the report; empty when the job is taken

    const int large = 12 << 20;
    const auto stall = int(FakeIppServer::Document::Stall);
    QTest::newRow("slow but steady upload outlasts the deadline")
        << int(FakeIppServer::Document::Trickle) << large << false << 0 << QString();
    QTest::newRow("server stops reading the document")
        << stall << large << false << 0
        << QStringLiteral("stopped taking the print job: it took nothing for 3 seconds, after ");
    // A small document fits in the connection's buffers: all of it is sent.
    QTest::newRow("server takes the document and never answers")
        << stall << small << false << 0
        << QStringLiteral("took the whole print job but did not answer within 3 seconds");
    QTest::newRow("caller stops the job during its document")
        << stall << large << true << 0
        << QStringLiteral("The print was stopped, so nothing was printed.");
    QTest::newRow("caller stops the job while it waits for the answer")
        << stall << small << true << 0
        << QStringLiteral("The print was stopped, so nothing was printed.");
    // The server holds the whole job: it prints, so it was sent.
    QTest::newRow("answer to the whole job lost")
        << int(FakeIppServer::Document::Take) << small << false << FakeIppServer::sendDocument
        << QString();
    // The job it made is found by its name and cancelled.
    QTest::newRow("answer to the job's creation lost")
        << int(FakeIppServer::Document::Take) << small << false << FakeIppServer::createJob
        << QStringLiteral("took the connection but did not answer within 3 seconds, so nothing "
                          "was printed.");
}

void PrintServerConnectionTest::largeDocument()
{
    QFETCH(int, document);
    QFETCH(int, size);
    QFETCH(bool, stop);
    QFETCH(int, silent);
    QFETCH(QString, error);

    const QString socket = m_folder.filePath(
        QStringLiteral("%1.sock").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    // 12 MiB at 1.6 MB/s take over twice the deadline, while each piece and
    // the end of what the connection holds are taken well within it.
    FakeIppServer server(socket, FakeIppServer::Document(document), 1600000);
    QVERIFY(server.isListening());
    if (silent != 0)
        server.silentOperations = {silent};
    qputenv("CUPS_SERVER", QFile::encodeName(socket));

    const CupsLibrary cups;
    QVERIFY2(cups.isLoaded(), qPrintable(cups.errorString()));
    PrintServerConnection connection(cups, PrintServerConnection::Clock::now() + patience);
    std::atomic<bool> stopNow = false;
    if (stop)
        connection.setStopRequest([&] { return stopNow.load(); });
    // Set on this thread, which the server runs on, while the print waits.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (server.operations().contains(FakeIppServer::sendDocument))
            stopNow = true;
    });
    watch.start(10);

    const QByteArray pdf(size, 'x');
    int job = 0;
    QString report;
    QElapsedTimer clock;
    clock.start();
    runInBackground([&] {
        if (!connection.open() || !connection.defaultPrinter()) {
            report = connection.errorString();
            return;
        }
        const JobFate fate = connection.submit("large", pdf, {{"media", "iso_a4_210x297mm"}});
        job = fate.outcome == JobFate::Outcome::Sent ? fate.job : 0;
        report = fate.message;
    });
    const auto took = std::chrono::milliseconds(clock.elapsed());
    qInfo("ended after %lld ms", static_cast<long long>(took.count()));

    QVERIFY2(took < reportBound, qPrintable(QString::number(took.count())));
    if (error.isEmpty()) {
        QVERIFY2(job == FakeIppServer::jobId, qPrintable(report));
        QCOMPARE(server.documentBytes(), pdf.size());
        // It did outlast the deadline, so the deadline was moved on.
        if (document == int(FakeIppServer::Document::Trickle))
            QVERIFY2(took > 2 * patience, qPrintable(QString::number(took.count())));
        // Its state was asked, not guessed: whether it waits, or what became of it.
        QVERIFY(server.operations().contains(FakeIppServer::getJobAttributes));
        QVERIFY(!server.operations().contains(FakeIppServer::cancelJob));
        return;
    }
    QCOMPARE(job, 0);
    QVERIFY2(report.contains(error), qPrintable(report));
    if (!stop) // the cause names the server
        QVERIFY2(report.contains(QStringLiteral("\"%1\"").arg(socket)), qPrintable(report));
    // A large document: the server took part of it and then no more.
    if (size > small)
        QVERIFY(server.documentBytes() < pdf.size());
    // The job it had created is cancelled, after its document began.
    const QList<int> operations = server.operations();
    QCOMPARE(operations.count(FakeIppServer::createJob), 1);
    QVERIFY(operations.indexOf(FakeIppServer::cancelJob) >
            operations.indexOf(FakeIppServer::sendDocument));
    QVERIFY(!report.contains(QStringLiteral("could not be cancelled")));
}

// Answers no server should give, each told within the deadline as what it
// is, with no request repeated; a job made meanwhile is cancelled, or, when
// the server holds it whole, counts as sent.
void PrintServerConnectionTest::brokenAnswer_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("operation"); // the one that gets the broken answer; 0 for all
    QTest::addColumn<QString>("error"); // part of the report; empty when the job is sent

    const QString unfinished = QStringLiteral("began an answer but did not finish it within 3 "
                                              "seconds, so nothing was printed.");
    QTest::newRow("endless answer to the lookup of the default")
        << "endless" << FakeIppServer::cupsGetDefault << unfinished;
    QTest::newRow("endless answer to the lookup of the printer")
        << "endless" << FakeIppServer::getPrinterAttributes << unfinished;
    // The job it made is found by its name and cancelled.
    QTest::newRow("endless answer to Create-Job")
        << "endless" << FakeIppServer::createJob << unfinished;
    // The server holds the whole job, as it tells when asked.
    QTest::newRow("endless answer to Send-Document")
        << "endless" << FakeIppServer::sendDocument << QString();
    QTest::newRow("endless header of the answer to the lookup")
        << "endless header" << FakeIppServer::cupsGetDefault << unfinished;
    QTest::newRow("long header of the answer to the lookup")
        << "long header" << FakeIppServer::cupsGetDefault
        << QStringLiteral("gave a broken answer: its HTTP header went on past 64 KiB, so nothing "
                          "was printed.");
    QTest::newRow("redirect") << "redirect" << 0
                              << QStringLiteral("sent the request on to "
                                                "\"ipp://elsewhere.rv61.test/printers/fake\" "
                                                "(HTTP 307), and redirects are not followed");
    QTest::newRow("another request's ID")
        << "foreign" << 0 << QStringLiteral("gave a broken answer: it answered request ");
    QTest::newRow("job-id 0")
        << "job 0" << FakeIppServer::createJob
        << QStringLiteral("gave a broken answer: it took the print job but gave it no job ID, so "
                          "nothing was printed.");
    QTest::newRow("negative job-id")
        << "job -3" << FakeIppServer::createJob
        << QStringLiteral("gave a broken answer: it took the print job but gave it the job ID -3, "
                          "which is not one, so nothing was printed.");
}

void PrintServerConnectionTest::brokenAnswer()
{
    QFETCH(QString, fault);
    QFETCH(int, operation);
    QFETCH(QString, error);

    const QString socket = m_folder.filePath(
        QStringLiteral("broken-%1.sock").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    FakeIppServer server(socket, FakeIppServer::Document::Take);
    QVERIFY(server.isListening());
    if (fault == u"endless")
        server.endlessOperations = {operation};
    else if (fault == u"endless header")
        server.endlessHeaderOperations = {operation};
    else if (fault == u"long header")
        server.longHeaderOperations = {operation};
    else if (fault == u"redirect")
        server.redirectTo = "ipp://elsewhere.rv61.test/printers/fake";
    else if (fault == u"foreign")
        server.foreignRequestId = true;
    else
        server.createdJobId = fault.mid(4).toInt();
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    // The lookup of the printer by its name, not the default's.
    if (operation == FakeIppServer::getPrinterAttributes)
        qputenv("LPDEST", "fake");
    const auto unsetDestination = qScopeGuard([] { qunsetenv("LPDEST"); });

    const CupsLibrary cups;
    QVERIFY2(cups.isLoaded(), qPrintable(cups.errorString()));
    PrintServerConnection connection(cups, PrintServerConnection::Clock::now() + patience);
    QString report;
    int job = 0;
    QElapsedTimer clock;
    clock.start();
    runInBackground([&] {
        if (!connection.open() || !connection.defaultPrinter()) {
            report = connection.errorString();
            return;
        }
        const JobFate fate = connection.submit("broken", QByteArray(small, 'x'));
        job = fate.outcome == JobFate::Outcome::Sent ? fate.job : 0;
        report = fate.message;
    });
    const auto took = std::chrono::milliseconds(clock.elapsed());
    qInfo("ended after %lld ms: %s", static_cast<long long>(took.count()), qPrintable(report));

    // Within the deadline and the recovery's few seconds, on a busy machine.
    QVERIFY2(took < patience + JobRecovery::longest + 5s,
             qPrintable(QString::number(took.count())));
    const QList<int> operations = server.operations();
    if (error.isEmpty()) {
        QVERIFY2(job == FakeIppServer::jobId, qPrintable(report));
        QVERIFY(!operations.contains(FakeIppServer::cancelJob));
        return;
    }
    QCOMPARE(job, 0);
    QVERIFY2(report.contains(error), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("\"%1\"").arg(socket)), qPrintable(report));
    // Asked once, not again and again.
    QCOMPARE(operations.count(operations.constFirst()), 1);
    if (operation == FakeIppServer::createJob) {
        QVERIFY(operations.indexOf(FakeIppServer::cancelJob) >
                operations.indexOf(FakeIppServer::createJob));
    } else {
        QVERIFY(!operations.contains(FakeIppServer::createJob));
    }
}

QTEST_GUILESS_MAIN(PrintServerConnectionTest)
#include "tst_printserverconnection.moc"
