#include "bookplates/cupsprinttarget.h"
#include "bookplates/printrun.h"
#include "tests/support/inkmarks.h"
#include "tests/support/runprogram.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Prints for real through a private CUPS scheduler, started by the fixture
// script PRIVATE_CUPSD_SCRIPT, whose raw default queue hands each job to a
// listener that keeps it byte for byte.
class CupsPrintTargetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void printsLinesInOrder();
    void jobCarriesNoOptions();
    void instanceOptionsApply();
    void pageIsThePrintersPaper_data();
    void pageIsThePrintersPaper();
    void emptyDocumentIsPrinted();
    void unpreparedPageIsAnError_data();
    void unpreparedPageIsAnError();
    void stoppedQueueIsAnError();
    void rejectingQueueIsAnError();
    void noDefaultPrinterIsAnError();
    void arabicTitleIsJoined();
    // Last, because it stops the scheduler.
    void unreachableSchedulerIsAnError();

private:
    bool runFixture(const QStringList &arguments, QString *output = nullptr);
    // Waits for the next job at the listener and gives the text pdftotext reads
    // from it, one entry per non-empty line.
    bool nextJobText(QStringList *lines);
    bool nextJobFile(QString *jobFile);
    int pendingJobs();

    QTemporaryDir m_folder;
    int m_jobsArrived = 0;
};

namespace {

const QString queueName = QStringLiteral("bookplates");

} // namespace

bool CupsPrintTargetTest::runFixture(const QStringList &arguments, QString *output)
{
    return runCupsdFixture(QStringLiteral(PRIVATE_CUPSD_SCRIPT), m_folder.path(), arguments,
                           output);
}

bool CupsPrintTargetTest::nextJobFile(QString *jobFile)
{
    if (!runFixture({QStringLiteral("wait-job"), QString::number(m_jobsArrived + 1)}, jobFile))
        return false;
    ++m_jobsArrived;
    return true;
}

bool CupsPrintTargetTest::nextJobText(QStringList *lines)
{
    QString jobFile;
    if (!nextJobFile(&jobFile))
        return false;

    QString text;
    QString failure;
    if (!runProgram(QStringLiteral("pdftotext"), {jobFile, QStringLiteral("-")}, &text, &failure)) {
        qWarning().noquote() << failure;
        return false;
    }
    lines->clear();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines->append(line.trimmed());
    }
    return true;
}

int CupsPrintTargetTest::pendingJobs()
{
    QString count;
    return runFixture({QStringLiteral("pending-jobs")}, &count) ? count.toInt() : -1;
}

void CupsPrintTargetTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("cupsd"),
                                             {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                  .isEmpty(),
             "cupsd is not installed (Debian package cups)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "pdftotext is not installed (Debian package poppler-utils)");

    QString socket;
    QVERIFY(runFixture({QStringLiteral("start")}, &socket));

    // libcups reads these once, at its first use, which is still to come.
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    // No client.conf, lpoptions or environment of this machine picks another
    // printer than the scheduler's default.
    qputenv("CUPS_SERVERROOT", QFile::encodeName(m_folder.filePath(QStringLiteral("client"))));
    qputenv("HOME", QFile::encodeName(m_folder.path()));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
}

void CupsPrintTargetTest::init()
{
    // Each test starts from an enabled, accepting default queue.
    QVERIFY(runFixture({QStringLiteral("add-queue"), queueName, QStringLiteral("--default")}));
}

void CupsPrintTargetTest::cleanupTestCase()
{
    // Also after a failed start or a test that stopped the scheduler: stopping
    // what has already ended does nothing.
    QVERIFY(runFixture({QStringLiteral("stop")}));
}

// An ID starting "ff" and a title with "ffi" read back letter for letter, not
// as ligatures.
void CupsPrintTargetTest::printsLinesInOrder()
{
    const QStringList lines{QStringLiteral("Ex libris A. Reader"),
                            QStringLiteral("Catalog ID: LMV318-ff-19412e"),
                            QStringLiteral("Effi Briest, the affair")};
    CupsPrintTarget target;
    const PrintResult result = printLines(target, lines);
    QVERIFY2(result.ok, qPrintable(result.errorMessage));
    QCOMPARE(target.printerName(), queueName);
    QVERIFY(target.jobId() > 0);

    QStringList printed;
    QVERIFY(nextJobText(&printed));
    QCOMPARE(printed, lines);
}

// The window's jobs ask for nothing but the printer's defaults: no paper, no
// scaling, nothing else. The queue holds the job, so that the scheduler
// still has it to tell its attributes.
void CupsPrintTargetTest::jobCarriesNoOptions()
{
    const QString held = QStringLiteral("held");
    QVERIFY(runFixture({QStringLiteral("add-queue"), held, QStringLiteral("--default")}));
    QVERIFY(runFixture({QStringLiteral("hold-jobs"), held}));
    const auto removeQueue = qScopeGuard([&] {
        QVERIFY(runFixture({QStringLiteral("remove-queue"), held}));
    });

    CupsPrintTarget target;
    const PrintResult result = printLines(target, {QStringLiteral("Collected Poems")});
    QVERIFY2(result.ok, qPrintable(result.errorMessage));
    QCOMPARE(target.printerName(), held);

    QString attributes;
    QVERIFY(runFixture({QStringLiteral("job-attributes"), QString::number(target.jobId())},
                       &attributes));
    QVERIFY2(attributes.contains(QStringLiteral("job-printer-uri (uri) = "
                                                "ipp://localhost/printers/held")),
             qPrintable(attributes));
    QVERIFY2(attributes.contains(QStringLiteral("job-state (enum) = pending-held")),
             qPrintable(attributes));
    for (const char *option : {"media", "print-scaling", "media-source"}) {
        QVERIFY2(!attributes.contains(QLatin1String(option) + QStringLiteral(" (")),
                 qPrintable(attributes));
    }
    // Held, the job waits, and the user is told.
    QVERIFY2(result.note.startsWith(QStringLiteral("The bookplates were sent, but held until "
                                                   "released: job-hold-until-specified; lp -i %1 "
                                                   "-H resume releases it.")
                                        .arg(target.jobId())),
             qPrintable(result.note));
}

// The user's default is an instance of lpoptions: its options go with the
// job, its paper is the page's, and those that would move the lines are
// left out and named.
void CupsPrintTargetTest::instanceOptionsApply()
{
    const QString held = QStringLiteral("held");
    QVERIFY(runFixture({QStringLiteral("add-queue"), held}));
    QVERIFY(runFixture({QStringLiteral("hold-jobs"), held}));
    QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral(".cups")));
    QFile options(m_folder.filePath(QStringLiteral(".cups/lpoptions")));
    QVERIFY(options.open(QIODevice::WriteOnly));
    options.write("Dest held sides=two-sided-long-edge\n"
                  "Default held/window number-up=2 media=iso_a5_148x210mm\n");
    options.close();
    const auto restore = qScopeGuard([&] {
        options.remove();
        QVERIFY(runFixture({QStringLiteral("remove-queue"), held}));
    });

    CupsPrintTarget target;
    const PrintResult result = printLines(target, {QStringLiteral("Collected Poems")});
    QVERIFY2(result.ok, qPrintable(result.errorMessage));
    QCOMPARE(target.printerName(), QStringLiteral("held/window"));
    QString attributes;
    QVERIFY(runFixture({QStringLiteral("job-attributes"), QString::number(target.jobId())},
                       &attributes));
    for (const char *sent :
         {"sides (keyword) = two-sided-long-edge", "media (keyword) = iso_a5_148x210mm"})
        QVERIFY2(attributes.contains(QLatin1String(sent)), qPrintable(attributes));
    QVERIFY2(!attributes.contains(QStringLiteral("number-up")), qPrintable(attributes));
    QVERIFY2(result.note.endsWith(QStringLiteral("The options number-up=2 of the printer "
                                                 "\"held/window\" in lpoptions were left out, as "
                                                 "they would move the printed lines.")),
             qPrintable(result.note));
}

namespace {

// The page's size as pdfinfo names it, and the top-left corner of its first
// word, in points, as pdftotext finds it.
struct PrintedPage
{
    QString size;
    QPointF firstWord;
};

std::optional<PrintedPage> printedPage(const QString &jobFile)
{
    QString info;
    QString boxes;
    QString failure;
    if (!runProgram(QStringLiteral("pdfinfo"), {jobFile}, &info, &failure) ||
        !runProgram(QStringLiteral("pdftotext"),
                    {QStringLiteral("-bbox"), jobFile, QStringLiteral("-")}, &boxes, &failure)) {
        qWarning().noquote() << failure;
        return std::nullopt;
    }
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^Page size: .*\\((.*)\\)$"),
                           QRegularExpression::MultilineOption)
            .match(info);
    const QRegularExpressionMatch word =
        QRegularExpression(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\""))
            .match(boxes);
    if (!size.hasMatch() || !word.hasMatch()) {
        qWarning().noquote() << info << boxes;
        return std::nullopt;
    }
    return PrintedPage{size.captured(1),
                       QPointF(word.captured(1).toDouble(), word.captured(2).toDouble())};
}

} // namespace

// The page is drawn on the paper the printer has, which the target learns
// only from the lookup, and the lines keep their places from the paper's
// corner on any paper.
void CupsPrintTargetTest::pageIsThePrintersPaper_data()
{
    QTest::addColumn<QByteArray>("media");
    QTest::addColumn<QString>("size");

    QTest::newRow("A5") << QByteArray("iso_a5_148x210mm") << QStringLiteral("A5");
    QTest::newRow("Letter") << QByteArray("na_letter_8.5x11in") << QStringLiteral("letter");
    QTest::newRow("A4") << QByteArray("iso_a4_210x297mm") << QStringLiteral("A4");
}

void CupsPrintTargetTest::pageIsThePrintersPaper()
{
    QFETCH(QByteArray, media);
    QFETCH(QString, size);

    const QStringList lines{QStringLiteral("Ex libris A. Reader"), QString(),
                            QStringLiteral("Collected Poems")};
    CupsPrintTarget plain;
    const PrintResult plainResult = printLines(plain, lines);
    QVERIFY2(plainResult.ok, qPrintable(plainResult.errorMessage));
    QString jobFile;
    QVERIFY(nextJobFile(&jobFile));
    const std::optional<PrintedPage> told = printedPage(jobFile);
    QVERIFY(told);

    QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral(".cups")));
    QFile options(m_folder.filePath(QStringLiteral(".cups/lpoptions")));
    QVERIFY(options.open(QIODevice::WriteOnly));
    options.write("Default " + queueName.toUtf8() + "/paper media=" + media + '\n');
    options.close();
    const auto restore = qScopeGuard([&] { options.remove(); });

    CupsPrintTarget target;
    const PrintResult result = printLines(target, lines);
    QVERIFY2(result.ok, qPrintable(result.errorMessage));
    QVERIFY(nextJobFile(&jobFile));
    const std::optional<PrintedPage> page = printedPage(jobFile);
    QVERIFY(page);
    QCOMPARE(page->size, size);
    QVERIFY2(qAbs(page->firstWord.x() - told->firstWord.x()) < 0.1 &&
                 qAbs(page->firstWord.y() - told->firstWord.y()) < 0.1,
             qPrintable(QStringLiteral("the first word at (%1, %2), on the printer's own paper "
                                       "at (%3, %4)")
                            .arg(page->firstWord.x())
                            .arg(page->firstWord.y())
                            .arg(told->firstWord.x())
                            .arg(told->firstWord.y())));
}

void CupsPrintTargetTest::emptyDocumentIsPrinted()
{
    CupsPrintTarget target;
    const PrintResult result = printLines(target, {});
    QVERIFY2(result.ok, qPrintable(result.errorMessage));

    QStringList printed;
    QVERIFY(nextJobText(&printed));
    QCOMPARE(printed, QStringList());
}

void CupsPrintTargetTest::stoppedQueueIsAnError()
{
    CupsPrintTarget target;
    QVERIFY(runFixture({QStringLiteral("disable"), queueName}));

    const PrintResult result = printLines(target, {QStringLiteral("never printed")});
    QVERIFY(!result.ok);
    QVERIFY2(result.errorMessage.contains(QStringLiteral("\"bookplates\" is stopped")),
             qPrintable(result.errorMessage));
    QCOMPARE(target.jobId(), 0);
    // No job waits in the stopped queue to come out later.
    QCOMPARE(pendingJobs(), 0);

    // Started again, the same target prints, and what arrives is the new job.
    QVERIFY(runFixture({QStringLiteral("enable"), queueName}));
    const PrintResult retry = printLines(target, {QStringLiteral("after the restart")});
    QVERIFY2(retry.ok, qPrintable(retry.errorMessage));
    QStringList printed;
    QVERIFY(nextJobText(&printed));
    QCOMPARE(printed, QStringList{QStringLiteral("after the restart")});
}

void CupsPrintTargetTest::rejectingQueueIsAnError()
{
    CupsPrintTarget target;
    QVERIFY(runFixture({QStringLiteral("reject"), queueName}));

    const PrintResult result = printLines(target, {QStringLiteral("never printed")});
    QVERIFY(!result.ok);
    QVERIFY2(result.errorMessage.contains(QStringLiteral("\"bookplates\" does not accept")),
             qPrintable(result.errorMessage));
    QCOMPARE(target.jobId(), 0);
    QCOMPARE(pendingJobs(), 0);

    QVERIFY(runFixture({QStringLiteral("accept"), queueName}));
    const PrintResult retry = printLines(target, {QStringLiteral("accepted again")});
    QVERIFY2(retry.ok, qPrintable(retry.errorMessage));
    QStringList printed;
    QVERIFY(nextJobText(&printed));
    QCOMPARE(printed, QStringList{QStringLiteral("accepted again")});
}

// The page cannot be prepared when the temporary folder is a file. The
// page is prepared while the printer is looked up, and a printer that is
// not there is still the cause told.
void CupsPrintTargetTest::unpreparedPageIsAnError_data()
{
    QTest::addColumn<bool>("printerThere");
    QTest::addColumn<QString>("error");

    QTest::newRow("printer there")
        << true << QStringLiteral("The page for the printer \"bookplates\" cannot be prepared");
    QTest::newRow("no printer") << false << QStringLiteral("No default printer is set up.");
}

void CupsPrintTargetTest::unpreparedPageIsAnError()
{
    QFETCH(bool, printerThere);
    QFETCH(QString, error);

    if (!printerThere)
        QVERIFY(runFixture({QStringLiteral("remove-queue"), queueName}));
    // A file where the folder should be: as root, a folder nobody may
    // write in would still be written in.
    QFile notAFolder(m_folder.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    const QByteArray temporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", temporary); });

    CupsPrintTarget target;
    const PrintResult result = printLines(target, {QStringLiteral("never printed")});
    QVERIFY(!result.ok);
    QVERIFY2(result.errorMessage.startsWith(error), qPrintable(result.errorMessage));
    QVERIFY2(!result.errorMessage.contains(printerThere ? QStringLiteral("No default")
                                                        : QStringLiteral("prepared")),
             qPrintable(result.errorMessage));
    QCOMPARE(target.jobId(), 0);
    QCOMPARE(pendingJobs(), 0);
}

void CupsPrintTargetTest::noDefaultPrinterIsAnError()
{
    // A printer remains, but none is the default.
    QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("spare")}));
    QVERIFY(runFixture({QStringLiteral("remove-queue"), queueName}));

    CupsPrintTarget target;
    const PrintResult result = printLines(target, {QStringLiteral("never printed")});
    QVERIFY(!result.ok);
    QVERIFY2(result.errorMessage.startsWith(QStringLiteral("No default printer is set up.")),
             qPrintable(result.errorMessage));
    QCOMPARE(pendingJobs(), 0);

    // A default printer set up while the program runs is found at the next print.
    QVERIFY(runFixture({QStringLiteral("add-queue"), queueName, QStringLiteral("--default")}));
    const PrintResult retry = printLines(target, {QStringLiteral("found the new default")});
    QVERIFY2(retry.ok, qPrintable(retry.errorMessage));
    QCOMPARE(target.printerName(), queueName);
    QStringList printed;
    QVERIFY(nextJobText(&printed));
    QCOMPARE(printed, QStringList{QStringLiteral("found the new default")});
}

// An Arabic third line is printed with its letters joined: the page, rendered,
// has as many marks of ink as Qt's own shaped drawing of the line at 14 pt,
// and fewer than its letters set apart.
void CupsPrintTargetTest::arabicTitleIsJoined()
{
    const QString title = QStringLiteral("\u0623\u0644\u0641 \u0644\u064A\u0644\u0629 "
                                         "\u0648\u0644\u064A\u0644\u0629");
    CupsPrintTarget target;
    const PrintResult result = printLines(target, {title});
    QVERIFY2(result.ok, qPrintable(result.errorMessage));
    QString jobFile;
    QVERIFY(runFixture({QStringLiteral("wait-job"), QString::number(m_jobsArrived + 1)}, &jobFile));
    ++m_jobsArrived;
    constexpr int dpi = 300;
    QString failure;
    const QImage page = firstPage(jobFile, dpi, &failure);
    QVERIFY2(!page.isNull(), qPrintable(failure));
    QFont shaped = QGuiApplication::font();
    shaped.setPointSize(14);
    QFont unshaped = shaped;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    const int joined = referenceMarks(title, shaped, dpi);
    QVERIFY2(referenceMarks(title, unshaped, dpi) >= joined + 5, "the letters join in no font");
    QCOMPARE(inkMarks(page), joined);
}

void CupsPrintTargetTest::unreachableSchedulerIsAnError()
{
    QVERIFY(runFixture({QStringLiteral("stop")}));

    CupsPrintTarget target;
    const PrintResult result = printLines(target, {QStringLiteral("never printed")});
    QVERIFY(!result.ok);
    QVERIFY2(result.errorMessage.contains(QStringLiteral("cannot be reached")),
             qPrintable(result.errorMessage));
}

QTEST_MAIN(CupsPrintTargetTest)
#include "tst_cupsprinttarget.moc"
