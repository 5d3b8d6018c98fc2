#include "tests/support/fakeippserver.h"
#include "tests/support/runprogram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Prints with the built rv61-plates for real, through a private CUPS
// scheduler (started by the fixture script PRIVATE_CUPSD_SCRIPT) whose
// queues hold each job until the test has read its attributes and then hand
// it to a listener that keeps it byte for byte; and to a print server of the
// test's own that stalls, to be interrupted.
class PlatesPrintTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void prints_data();
    void prints();
    void errors_data();
    void errors();
    void clippedLabels_data();
    void clippedLabels();
    void interruptCancelsTheJob_data();
    void interruptCancelsTheJob();

private:
    struct Result
    {
        int status = -1;
        QString error;
    };
    bool runFixture(const QStringList &arguments, QString *output = nullptr);
    Result runPlates(const QStringList &arguments);

    QTemporaryDir m_folder;
    QString m_program;
    QString m_temporary; // the program's TMPDIR
    QString m_scheduler;
    int m_jobsArrived = 0;
};

namespace {

const QString catalogue = QStringLiteral(RV61_CATALOGUES "/catalogue.csv");

// Each part in turn, each after the one before.
bool containsInOrder(const QString &text, const QStringList &parts, QString *missing)
{
    qsizetype from = 0;
    for (const QString &part : parts) {
        const qsizetype at = text.indexOf(part, from);
        if (at < 0) {
            *missing = QStringLiteral("'%1' not in order in:\n%2").arg(part, text);
            return false;
        }
        from = at + part.size();
    }
    return true;
}

} // namespace

bool PlatesPrintTest::runFixture(const QStringList &arguments, QString *output)
{
    return runCupsdFixture(QStringLiteral(PRIVATE_CUPSD_SCRIPT), m_folder.path(), arguments,
                           output);
}

PlatesPrintTest::Result PlatesPrintTest::runPlates(const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(m_program, arguments);
    // The program's waits have deadlines of their own; this only catches a hang.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

void PlatesPrintTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    for (const char *tool : {"pdftotext", "ipptool"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                             {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                  .isEmpty(),
             "cupsd is not installed (Debian package cups)");
    // A copy of its own, so that no settings file beside the built one counts.
    m_program = m_folder.filePath(QStringLiteral("rv61-plates"));
    QVERIFY(QFile::copy(QStringLiteral(RV61_PLATES_PROGRAM), m_program));
    QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::ExeOwner));
    m_temporary = m_folder.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(m_temporary));

    QVERIFY(runFixture({QStringLiteral("start")}, &m_scheduler));
    QVERIFY(runFixture(
        {QStringLiteral("add-queue"), QStringLiteral("plates"), QStringLiteral("--default")}));
    QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("second")}));
    QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("margins"),
                        QStringLiteral("--ppd"), QStringLiteral(MARGINS_PPD)}));
    QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("letteronly"),
                        QStringLiteral("--ppd"), QStringLiteral(LETTER_PPD)}));
    for (const char *queue : {"plates", "second", "margins"})
        QVERIFY(runFixture({QStringLiteral("hold-jobs"), QLatin1String(queue)}));

    // No client.conf, lpoptions or environment of this machine picks another
    // printer or server than the test's; the program inherits all of these.
    qputenv("CUPS_SERVER", m_scheduler.toLocal8Bit());
    qputenv("CUPS_SERVERROOT", QFile::encodeName(m_folder.filePath(QStringLiteral("client"))));
    qputenv("HOME", QFile::encodeName(m_folder.path()));
    qputenv("TMPDIR", QFile::encodeName(m_temporary));
    qputenv("LC_ALL", "C.UTF-8");
    // Nor does its label database: the sheets are the built-in table's.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_folder.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
}

void PlatesPrintTest::init()
{
    qputenv("CUPS_SERVER", m_scheduler.toLocal8Bit());
}

void PlatesPrintTest::cleanupTestCase()
{
    QVERIFY(runFixture({QStringLiteral("stop")}));
}

void PlatesPrintTest::prints_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("passedOn"); // an attribute -o gave, as the scheduler tells it
    QTest::addColumn<QStringList>("ids");  // on the printed sheets

    QTest::newRow("default printer, A4 sheet")
        << QStringList{"--rows", "2-4", "-o", "media-source=manual"} << "plates"
        << "iso_a4_210x297mm"
        << "media-source (keyword) = manual" << QStringList{"Jf-92b26b", "Uf-33b21a", "Yf-41a06a"};
    QTest::newRow("--printer, Letter sheet")
        << QStringList{"--rows",   "5-6",  "--printer", "second",
                       "--labels", "5163", "-o",        "media-source=tray-2"}
        << "second"
        << "na_letter_8.5x11in"
        << "media-source (keyword) = tray-2" << QStringList{"Sf-52703a", "tf-16616e"};
    QTest::newRow("-o media replaces the sheet's paper")
        << QStringList{"--rows", "8-8", "-o", "media=iso_a5_148x210mm"} << "plates"
        << "iso_a5_148x210mm"
        << "media (keyword) = iso_a5_148x210mm" << QStringList{"kf-40b22c"};
}

void PlatesPrintTest::prints()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, queue);
    QFETCH(QString, media);
    QFETCH(QString, passedOn);
    QFETCH(QStringList, ids);

    const Result result = runPlates(arguments + QStringList{catalogue});
    QVERIFY2(result.status == 0, qPrintable(result.error));
    const QString printer = QStringLiteral("the printer \"%1\"").arg(queue);
    QString missing;
    QVERIFY2(
        containsInOrder(result.error,
                        {"output: " + printer, "sheet 1 of 1: ", "sent to " + printer + " as job ",
                         "done; the next free label: --start-at "},
                        &missing),
        qPrintable(missing));
    static const QRegularExpression sent(QStringLiteral("as job (\\d+)\n"));
    const QString job = sent.match(result.error).captured(1);
    QVERIFY(!job.isEmpty());
    // The queues hold every job, which is said, and the run counts as done.
    QVERIFY2(result.error.contains(QStringLiteral("rv61-plates: note: sent, but held until "
                                                  "released: job-hold-until-specified; lp -i %1 "
                                                  "-H resume releases it\n")
                                       .arg(job)),
             qPrintable(result.error));

    QString attributes;
    QVERIFY(runFixture({QStringLiteral("job-attributes"), job}, &attributes));
    const QStringList lines = attributes.split(u'\n');
    for (const QString &line :
         {"job-printer-uri (uri) = ipp://localhost/printers/" + queue, "media (keyword) = " + media,
          QStringLiteral("print-scaling (keyword) = none"), passedOn,
          QStringLiteral("document-format-detected (mimeMediaType) = application/pdf")}) {
        QVERIFY2(lines.contains(line),
                 qPrintable(line + QStringLiteral(" not in:\n") + attributes));
    }
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^media "))).size(), 1);

    // Released, the job brings the PDF of the chosen plates to the printer.
    QVERIFY(runFixture({QStringLiteral("release-job"), job}));
    QString jobFile;
    QVERIFY(runFixture({QStringLiteral("wait-job"), QString::number(++m_jobsArrived)}, &jobFile));
    QFile printed(jobFile);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    QVERIFY(printed.read(5) == "%PDF-");
    QString text;
    QString failure;
    QVERIFY2(
        runProgram(QStringLiteral("pdftotext"), {jobFile, QStringLiteral("-")}, &text, &failure),
        qPrintable(failure));
    for (const QString &id : ids)
        QVERIFY2(text.contains(QStringLiteral("LMV318-") + id), qPrintable(text));
    // The PDF was a temporary file, gone with the run.
    QCOMPARE(QDir(m_temporary).entryList({QStringLiteral("rv61-plates-*")}), QStringList());
}

void PlatesPrintTest::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    // "away": CUPS_SERVER names a socket nothing listens on; "no default": the
    // scheduler has printers, but no default; "stopped": the queue "second" is;
    // "ipv6": CUPS_SERVER names the scheduler as [::1]:PORT, and with
    // "version 1.1" as [::1]:PORT/version=1.1; "instance": lpoptions makes
    // the instance second/plates with number-up=2.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("error"); // parts of standard error, in order

    QTest::newRow("unknown --printer")
        << QStringList{"--rows", "2-3", "--printer", "nosuch"} << QString() << 2
        << QStringList{"has no printer \"nosuch\"; lpstat -p lists"};
    QTest::newRow("no default printer") << QStringList{"--rows", "2-3"} << "no default" << 2
                                        << QStringList{"No default printer is set up."};
    QTest::newRow("scheduler unreachable")
        << QStringList{"--rows", "2-3"} << "away" << 2
        << QStringList{"The print system (CUPS) cannot be reached at \"", "away.sock\""};
    QTest::newRow("a stopped queue")
        << QStringList{"--rows", "2-3", "--printer", "second"} << "stopped" << 2
        << QStringList{"The printer \"second\" is stopped"};
    QTest::newRow("job refused by the scheduler")
        << QStringList{"--rows", "2-3", "-o", "copies=0"} << QString() << 2
        << QStringList{"sheet 1 of 1", "The printer \"plates\" refused the print job: Bad copies"};
    QTest::newRow("a dry run names the printer")
        << QStringList{"--rows", "2-3", "--dry-run", "--printer", "second"} << QString() << 0
        << QStringList{"output: the printer \"second\"", "labels: "};
    QTest::newRow("a dry run only notes an unreachable scheduler")
        << QStringList{"--rows", "2-3", "--dry-run"} << "away" << 0
        << QStringList{"note: The print system (CUPS) cannot be reached at",
                       "output: the default printer, not looked up: the print server at \"",
                       "away.sock\" could not be asked", "labels: "};
    QTest::newRow("a dry run tells an unknown printer")
        << QStringList{"--rows", "2-3", "--dry-run", "--printer", "nosuch"} << QString() << 0
        << QStringList{"note: The print system (CUPS) at \"", "has no printer \"nosuch\"",
                       "output: the printer \"nosuch\", not found", "labels: "};
    QTest::newRow("an IPv6 address in brackets")
        << QStringList{"--rows", "2-3", "--dry-run"} << "ipv6" << 0
        << QStringList{"output: the printer \"plates\"", "labels: "};
    QTest::newRow("an address with its IPP version")
        << QStringList{"--rows", "2-3", "--dry-run"} << "ipv6, version 1.1" << 0
        << QStringList{"output: the printer \"plates\"", "labels: "};
    QTest::newRow("a Letter-only queue and an A4 sheet")
        << QStringList{"--rows", "2-3", "--printer", "letteronly"} << QString() << 2
        << QStringList{"The printer \"letteronly\" has no paper of the sheet's size: the sheet is "
                       "A4 (210 x 297 mm), and the printer has Letter (215.9 x 279.4 mm)."};
    QTest::newRow("a Letter sheet on an A4 queue")
        << QStringList{"--rows", "2-3", "--dry-run", "--printer", "margins", "--labels", "5163"}
        << QString() << 0
        << QStringList{"output: the printer \"margins\"; note: the printer's default is A4; the "
                       "job asks for Letter\n"};
    QTest::newRow("an instance with number-up=2")
        << QStringList{"--rows", "2-3", "--dry-run", "--printer", "second/plates"} << "instance"
        << 0
        << QStringList{"output: the printer \"second/plates\"; note: left out of its lpoptions, "
                       "as they would move or shrink the labels: number-up=2\n"};
    QTest::newRow("an instance no lpoptions file defines")
        << QStringList{"--rows", "2-3", "--printer", "second/nowhere"} << QString() << 2
        << QStringList{"The printer \"second\" has no instance \"nowhere\""};
    QTest::newRow("-o without a value") << QStringList{"--rows", "2-3", "-o", "manual"} << QString()
                                        << 2 << QStringList{"-o takes NAME=VALUE, not 'manual'"};
    QTest::newRow("-o without a name") << QStringList{"--rows", "2-3", "-o", "=manual"} << QString()
                                       << 2 << QStringList{"-o takes NAME=VALUE, not '=manual'"};
    QTest::newRow("-o with --pdf")
        << QStringList{"--rows", "2-3", "-o", "copies=2", "--pdf", "out.pdf"} << QString() << 2
        << QStringList{"-o is for printing, not for --pdf"};
}

void PlatesPrintTest::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(QStringList, error);

    QString before;
    QVERIFY(runFixture({QStringLiteral("pending-jobs")}, &before));
    if (setup == u"stopped")
        QVERIFY(runFixture({QStringLiteral("disable"), QStringLiteral("second")}));
    if (setup == u"away")
        qputenv("CUPS_SERVER", QFile::encodeName(m_folder.filePath(QStringLiteral("away.sock"))));
    if (setup.startsWith(u"ipv6")) {
        QString address;
        QVERIFY(runFixture({QStringLiteral("ipv6-server")}, &address));
        if (setup.endsWith(u"version 1.1"))
            address += QStringLiteral("/version=1.1");
        qputenv("CUPS_SERVER", address.toLocal8Bit());
    }
    if (setup == u"no default")
        QVERIFY(runFixture({QStringLiteral("remove-queue"), QStringLiteral("plates")}));
    // lpoptions writes the user's file, in the test's home, and names the
    // scheduler's default there too.
    const QString usersOptions = m_folder.filePath(QStringLiteral(".cups/lpoptions"));
    const auto removeInstance = qScopeGuard([&] { QFile::remove(usersOptions); });
    if (setup == u"instance") {
        QString failure;
        QVERIFY2(runProgram(QStringLiteral("lpoptions"),
                            {QStringLiteral("-p"), QStringLiteral("second/plates"),
                             QStringLiteral("-o"), QStringLiteral("number-up=2")},
                            nullptr, &failure),
                 qPrintable(failure));
    }
    const Result result = runPlates(arguments + QStringList{catalogue});
    if (setup == u"stopped")
        QVERIFY(runFixture({QStringLiteral("enable"), QStringLiteral("second")}));
    if (setup == u"no default") {
        QVERIFY(runFixture(
            {QStringLiteral("add-queue"), QStringLiteral("plates"), QStringLiteral("--default")}));
        QVERIFY(runFixture({QStringLiteral("hold-jobs"), QStringLiteral("plates")}));
    }

    QCOMPARE(result.status, status);
    QString missing;
    QVERIFY2(containsInOrder(result.error, error, &missing), qPrintable(missing));
    QVERIFY(!result.error.contains(QStringLiteral("sent to")));
    // No job is left behind, and no temporary file.
    QString after;
    QVERIFY(runFixture({QStringLiteral("pending-jobs")}, &after));
    QCOMPARE(after, before);
    QCOMPARE(QDir(m_temporary).entryList({QStringLiteral("rv61-plates-*")}), QStringList());
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("out.pdf"))));
}

// The queue "margins" cannot print 6 mm from the left, top and right of A4
// and 12 mm from its bottom. The default sheet's labels touch the paper's
// edges, their plates 1.5 mm inside them; the first row's labels lie 0.5 mm
// from the top, the last row's 0.5 mm from the bottom.
void PlatesPrintTest::clippedLabels_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("warnings"); // in order, and no others
    QTest::addColumn<QString>("after");        // what comes after the warnings

    const QString lead =
        QStringLiteral(" reaches into the edges the printer cannot print on and will be clipped: ");
    // What is drawn, not the room for it: the text is centred from top to
    // bottom, 11 mm below a label's top, and each line is as wide as it is.
    const QStringList firstSheet{"label 1 (row 1, column 1)" + lead + "4.5 mm at the left",
                                 "label 3 (row 1, column 3)" + lead + "1.8 mm at the right",
                                 "label 4 (row 2, column 1)" + lead + "4.5 mm at the left",
                                 "label 6 (row 2, column 3)" + lead + "2.1 mm at the right",
                                 "label 7 (row 3, column 1)" + lead + "4.5 mm at the left"};
    QTest::newRow("first sheet rows on the default sheet")
        << QStringList{"--rows", "2-9", "--printer", "margins", "--dry-run"} << firstSheet
        << QString();
    QTest::newRow("the last row, before the job")
        << QStringList{"--rows", "2-3", "--start-at", "23", "--printer", "margins"}
        << QStringList{"label 23 (row 8, column 2)" + lead + "0.4 mm at the bottom",
                       "label 24 (row 8, column 3)" + lead +
                           "2.9 mm at the right, 0.4 mm at the bottom"}
        << QStringLiteral("sent to the printer \"margins\" as job ");
    QTest::newRow("a sheet that fits")
        << QStringList{"--rows",   "2-9",         "--printer", "margins",
                       "--labels", "2x5:80x40mm", "--dry-run"}
        << QStringList() << QString();
    QTest::newRow("a PDF checked against a printer's edges")
        << QStringList{"--rows", "2-9", "--printer", "margins", "--pdf", "checked.pdf"}
        << firstSheet << QStringLiteral("done; the next free label: --start-at 9");
    QTest::newRow("a printer that tells no margins")
        << QStringList{"--rows", "2-9", "--printer", "second", "--dry-run"} << QStringList()
        << QString();
}

void PlatesPrintTest::clippedLabels()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, warnings);
    QFETCH(QString, after);

    const Result result = runPlates(arguments + QStringList{catalogue});
    QVERIFY2(result.status == 0, qPrintable(result.error));
    QStringList expected{QStringLiteral("labels: ")};
    for (const QString &warning : warnings)
        expected += QStringLiteral("rv61-plates: warning: ") + warning + u'\n';
    if (!after.isEmpty())
        expected += after;
    QString missing;
    QVERIFY2(containsInOrder(result.error, expected, &missing), qPrintable(missing));
    QCOMPARE(result.error.count(QStringLiteral("warning:")), warnings.size());
}

// A server that takes the job and then neither reads its document nor
// answers, or that makes the job and never answers: an interrupt then ends
// the run with 130, cancels the job and leaves no temporary file.
void PlatesPrintTest::interruptCancelsTheJob_data()
{
    QTest::addColumn<int>("interruptAt"); // the operation the interrupt comes after
    QTest::addColumn<int>("silent");      // an operation never answered; 0 for none
    QTest::addColumn<int>("endless");     // an operation whose answer never ends; 0 for none
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("said"); // after "interrupted; "

    const QString cancelled =
        QStringLiteral("its print job %1 was cancelled, so nothing was printed\n")
            .arg(FakeIppServer::jobId);
    QTest::newRow("SIGINT during the document")
        << FakeIppServer::sendDocument << 0 << 0 << SIGINT << cancelled;
    QTest::newRow("SIGTERM during the document")
        << FakeIppServer::sendDocument << 0 << 0 << SIGTERM << cancelled;
    QTest::newRow("late answer to the job's creation")
        << FakeIppServer::createJob << FakeIppServer::createJob << 0 << SIGINT << cancelled;
    QTest::newRow("SIGTERM during an endless answer to the lookup")
        << FakeIppServer::cupsGetDefault << 0 << FakeIppServer::cupsGetDefault << SIGTERM
        << QStringLiteral("nothing was printed\n");
    QTest::newRow("SIGTERM during an endless answer to Create-Job")
        << FakeIppServer::createJob << 0 << FakeIppServer::createJob << SIGTERM << cancelled;
}

void PlatesPrintTest::interruptCancelsTheJob()
{
    QFETCH(int, interruptAt);
    QFETCH(int, silent);
    QFETCH(int, endless);
    QFETCH(int, signal);
    QFETCH(QString, said);

    const QString socket = m_folder.filePath(QStringLiteral("stalling.sock"));
    QFile::remove(socket);
    FakeIppServer server(socket, FakeIppServer::Document::Stall);
    QVERIFY(server.isListening());
    if (silent != 0)
        server.silentOperations = {silent};
    if (endless != 0)
        server.endlessOperations = {endless};
    qputenv("CUPS_SERVER", QFile::encodeName(socket));

    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.start(m_program, {"--rows", "2-4", catalogue});
    QVERIFY(process.waitForStarted(120000));
    // The server runs on this thread's events, so the waits here handle them.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return server.operations().contains(interruptAt) ||
                   process.state() != QProcess::Running;
        },
        120000));
    if (process.state() != QProcess::Running)
        QFAIL(qPrintable(QString::fromUtf8(process.readAllStandardError())));
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(QTest::qWaitFor([&] { return process.state() != QProcess::Running; }, 120000));
    const qint64 took = clock.elapsed();
    qInfo("ended %lld ms after the signal", static_cast<long long>(took));
    // A second on an idle machine; this bound allows for a busy one.
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));

    const QString error = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 130, qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral("rv61-plates: interrupted; ") + said) &&
                 !error.contains(QStringLiteral("sent to")) &&
                 !error.contains(QStringLiteral("may still print")),
             qPrintable(error));
    const QList<int> operations = server.operations();
    if (interruptAt == FakeIppServer::cupsGetDefault) {
        QVERIFY(!operations.contains(FakeIppServer::createJob));
    } else {
        QVERIFY2(error.contains(QStringLiteral("sending ")), qPrintable(error));
        QCOMPARE(operations.count(FakeIppServer::createJob), 1);
        QCOMPARE(operations.count(FakeIppServer::cancelJob), 1);
        QVERIFY(operations.indexOf(FakeIppServer::cancelJob) > operations.indexOf(interruptAt));
    }
    QCOMPARE(QDir(m_temporary).entryList({QStringLiteral("rv61-plates-*")}), QStringList());
}

QTEST_GUILESS_MAIN(PlatesPrintTest)
#include "tst_platesprint.moc"
