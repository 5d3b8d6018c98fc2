/*
 * Runs the plate program against a print queue and checks what reaches the printer's end. The
 * setup starts the scheduler, adds three queues, holds their jobs and points the environment at
 * that scheduler, so it must finish before a test starts the program. The data-driven test takes
 * the job number from the program's standard error, reads the job's media, releases the job and
 * examines the PDF that arrives. The refusal test expects an error and no job. The tests share the
 * temporary folder, the program's copy and a count of released jobs.
 */
#include "tests/support/runprogram.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Prints plates on roll labels (Brother DK-1201, 29x90 mm, and DK-1208,
// 38x90 mm, from the installed label database) with the built rv61-plates
// through a private CUPS scheduler (PRIVATE_CUPSD_SCRIPT) that holds each job
// until the test has read its attributes, then hands it to a listener that
// keeps it. Its queues are a raw one, and two of a label printer's PPD that
// list DK-1201 by a name of their own: one with it alone (DK1201_PPD), one
// with custom sizes too (LABEL_ROLL_PPD).
class RollPrintTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void printsOnTheRoll_data();
    void printsOnTheRoll();
    void refusesARollTheQueueLacks();

private:
    // Puts the script's path and the test's folder before the given arguments. The output pointer
    // may be left out; the setup passes one to learn the scheduler's address.
    bool runFixture(const QStringList &arguments, QString *output = nullptr);

    QTemporaryDir m_folder;
    QString m_program;
    // The number of jobs released so far, which is also the number wait-job is asked for. It runs
    // on across the data rows.
    int m_jobsArrived = 0;
};

namespace {

const QString catalogue = QStringLiteral(RV61_CATALOGUES "/catalogue.csv");

} // namespace

bool RollPrintTest::runFixture(const QStringList &arguments, QString *output)
{
    return runCupsdFixture(QStringLiteral(PRIVATE_CUPSD_SCRIPT), m_folder.path(), arguments,
                           output);
}

void RollPrintTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    for (const char *tool : {"pdfinfo", "pdftotext", "ipptool"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    QVERIFY2(QFile::exists(
                 QStringLiteral("/usr/share/libglabels-3.0/templates/brother-other-templates.xml")),
             "the label database, package glabels-data, is needed");
    // The program reads its settings from beside itself, so a copy in an otherwise empty folder
    // prints the default owner line that most rows look for.
    m_program = m_folder.filePath(QStringLiteral("rv61-plates"));
    QVERIFY(QFile::copy(QStringLiteral(RV61_PLATES_PROGRAM), m_program));
    QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::ExeOwner));
    QString scheduler;
    QVERIFY(runFixture({QStringLiteral("start")}, &scheduler));
    QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("labels")}));
    QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("dk1201"),
                        QStringLiteral("--ppd"), QStringLiteral(DK1201_PPD)}));
    QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("roll"),
                        QStringLiteral("--ppd"), QStringLiteral(LABEL_ROLL_PPD)}));
    for (const char *queue : {"labels", "dk1201", "roll"})
        QVERIFY(runFixture({QStringLiteral("hold-jobs"), QLatin1String(queue)}));
    // The address is known only once the scheduler has started. The variables are set in this
    // process, and the programs it starts inherit them. Leaving LPDEST or PRINTER set would let
    // the machine's own default printer into the CUPS library's choice.
    qputenv("CUPS_SERVER", scheduler.toLocal8Bit());
    qputenv("CUPS_SERVERROOT", QFile::encodeName(m_folder.filePath(QStringLiteral("client"))));
    qputenv("HOME", QFile::encodeName(m_folder.path()));
    qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
}

void RollPrintTest::cleanupTestCase()
{
    QVERIFY(runFixture({QStringLiteral("stop")}));
}

void RollPrintTest::printsOnTheRoll_data()
{
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QString>("labels");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("printed"); // a word of the first label's text
    QTest::addColumn<QString>("output");  // the summary's line
    QTest::addColumn<QString>("media");   // the job's
    // As pdfinfo writes it, in points: 28.9278 mm / 25.4 x 72 is 82, 89.9583 mm gives 255 and 38.1
    // mm gives 108.
    QTest::addColumn<QString>("pageSize");

    // A raw queue lists no papers: the job names the label's size.
    QTest::newRow("bookplates, turned along the roll")
        << "labels"
        << "Brother DK-1201" << QStringList{} << "Quorbin"
        << "output: the printer \"labels\""
        << "custom_rv61_28.9278x89.9583mm"
        << "82 x 255";
    QTest::newRow("spine labels") << "labels"
                                  << "Brother DK-1201" << QStringList{"--spine"} << "92b"
                                  << "output: the printer \"labels\""
                                  << "custom_rv61_28.9278x89.9583mm"
                                  << "82 x 255";
    // The label is 28.9278 mm wide and the listed paper 29 mm, so the match must allow for a small
    // difference. The pages keep the label's own size.
    QTest::newRow("a roll the queue lists, by its name")
        << "roll"
        << "Brother DK-1201" << QStringList{} << "Quorbin"
        << "output: the printer \"roll\", on its paper custom_29x90mm_29x90mm"
        << "custom_29x90mm_29x90mm"
        << "82 x 255";
    // The note gives the height as 89.95mm and the media name as 89.9583mm, so the two columns are
    // written out separately.
    QTest::newRow("a roll the queue does not list, in its custom sizes")
        << "roll"
        << "Brother DK-1208" << QStringList{} << "Quorbin"
        << "output: the printer \"roll\"; note: the printer's default is 29x90mm; the job asks "
           "for 38.1x89.95mm"
        << "custom_rv61_38.1x89.9583mm"
        << "108 x 255";
    QTest::newRow("-o media= over the queue's name")
        << "roll"
        << "Brother DK-1201" << QStringList{"-o", "media=om_dk-1201_29x90mm"} << "Quorbin"
        << "output: the printer \"roll\""
        << "om_dk-1201_29x90mm"
        << "82 x 255";
}

// The job asks for the queue's own name of the label's size where the queue
// lists one, else for the label's size; its pages are the label's.
void RollPrintTest::printsOnTheRoll()
{
    QFETCH(QString, queue);
    QFETCH(QString, labels);
    QFETCH(QStringList, arguments);
    QFETCH(QString, printed);
    QFETCH(QString, output);
    QFETCH(QString, media);
    QFETCH(QString, pageSize);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(m_program, QStringList{"--labels", labels, "--printer", queue, "--rows", "2-3"} +
                                 arguments + QStringList{catalogue});
    QVERIFY(process.waitForFinished(120000));
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 0, qPrintable(error));
    // The newlines on both sides make this a match of the whole line: a paper name added after the
    // printer's would fail the -o media= row.
    QVERIFY2(error.contains(QLatin1Char('\n') + output + QLatin1Char('\n')), qPrintable(error));
    static const QRegularExpression sent(QStringLiteral("as job (\\d+)\n"));
    const QString job = sent.match(error).captured(1);
    QVERIFY2(!job.isEmpty(), qPrintable(error));

    QString attributes;
    QVERIFY(runFixture({QStringLiteral("job-attributes"), job}, &attributes));
    QVERIFY2(attributes.contains(QStringLiteral("\nmedia (keyword) = %1\n").arg(media)),
             qPrintable(attributes));

    QVERIFY(runFixture({QStringLiteral("release-job"), job}));
    QString jobFile;
    // The count goes up only after the release has succeeded, so a row that fails earlier leaves
    // it equal to the jobs released and the next row still waits for its own.
    QVERIFY(runFixture({QStringLiteral("wait-job"), QString::number(++m_jobsArrived)}, &jobFile));
    QString info;
    QString failure;
    QVERIFY2(runProgram(QStringLiteral("pdfinfo"), {jobFile}, &info, &failure),
             qPrintable(failure));
    // Rows 2-3 are two books, one label to a page. The newline keeps 2 from matching the start of
    // 20.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +2\n"))), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size: +%1 pts").arg(pageSize))),
             qPrintable(info));
    QString text;
    QVERIFY2(runProgram(QStringLiteral("pdftotext"), {"-l", "1", jobFile, QStringLiteral("-")},
                        &text, &failure),
             qPrintable(failure));
    QVERIFY2(text.contains(printed), qPrintable(text));
}

// A queue of one roll takes no other: CUPS would print the label on it.
void RollPrintTest::refusesARollTheQueueLacks()
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(m_program,
                  {"--labels", "Brother DK-1208", "--printer", "dk1201", "--rows", "2", catalogue});
    QVERIFY(process.waitForFinished(120000));
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 2);
    QVERIFY2(error.contains(QStringLiteral("The printer \"dk1201\" has no paper of the sheet's "
                                           "size: the sheet is 38.1x89.95mm (38.1 x 89.95 mm), "
                                           "and the printer has 29x90mm (29 x 90 mm). Nothing was "
                                           "printed.")),
             qPrintable(error));
    // With no job sent, the count of released jobs needs no change here.
    QVERIFY2(!error.contains(QStringLiteral("sent to the printer")), qPrintable(error));
}

QTEST_GUILESS_MAIN(RollPrintTest)
#include "tst_rollprint.moc"
