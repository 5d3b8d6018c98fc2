#include "tests/support/runprogram.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Prints plates on a roll label (Brother DK-1201, 29x90 mm, from the
// installed label database) with the built rv61-plates through a private
// CUPS scheduler (PRIVATE_CUPSD_SCRIPT) that holds each job until the test
// has read its attributes, then hands it to a listener that keeps it.
class RollPrintTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void printsOnTheRoll_data();
    void printsOnTheRoll();

private:
    bool runFixture(const QStringList &arguments, QString *output = nullptr);

    QTemporaryDir m_folder;
    QString m_program;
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
    m_program = m_folder.filePath(QStringLiteral("rv61-plates"));
    QVERIFY(QFile::copy(QStringLiteral(RV61_PLATES_PROGRAM), m_program));
    QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::ExeOwner));
    QString scheduler;
    QVERIFY(runFixture({QStringLiteral("start")}, &scheduler));
    QVERIFY(runFixture({QStringLiteral("add-queue"), QStringLiteral("labels")}));
    QVERIFY(runFixture({QStringLiteral("hold-jobs"), QStringLiteral("labels")}));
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
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("printed"); // a word of the first label's text

    QTest::newRow("bookplates, turned along the roll") << QStringList{} << "Quorbin";
    QTest::newRow("spine labels") << QStringList{"--spine"} << "92b";
}

// The job asks for the label's own size, and its pages are the label's.
void RollPrintTest::printsOnTheRoll()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, printed);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(m_program, QStringList{"--labels", "Brother DK-1201", "--printer", "labels",
                                         "--rows", "2-3"} +
                                 arguments + QStringList{catalogue});
    QVERIFY(process.waitForFinished(120000));
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 0, qPrintable(error));
    static const QRegularExpression sent(QStringLiteral("as job (\\d+)\n"));
    const QString job = sent.match(error).captured(1);
    QVERIFY2(!job.isEmpty(), qPrintable(error));

    QString attributes;
    QVERIFY(runFixture({QStringLiteral("job-attributes"), job}, &attributes));
    static const QRegularExpression media(
        QStringLiteral(R"(^media \(keyword\) = custom_rv61_([\d.]+)x([\d.]+)mm$)"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch size = media.match(attributes);
    QVERIFY2(size.hasMatch(), qPrintable(attributes));
    // 82x255 pt.
    QVERIFY(qAbs(size.captured(1).toDouble() - 28.93) < 0.01);
    QVERIFY(qAbs(size.captured(2).toDouble() - 89.96) < 0.01);

    QVERIFY(runFixture({QStringLiteral("release-job"), job}));
    QString jobFile;
    QVERIFY(runFixture({QStringLiteral("wait-job"), QString::number(++m_jobsArrived)}, &jobFile));
    QString info;
    QString failure;
    QVERIFY2(runProgram(QStringLiteral("pdfinfo"), {jobFile}, &info, &failure),
             qPrintable(failure));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +2\n"))), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size: +82 x 255 pts"))),
             qPrintable(info));
    QString text;
    QVERIFY2(runProgram(QStringLiteral("pdftotext"), {"-l", "1", jobFile, QStringLiteral("-")},
                        &text, &failure),
             qPrintable(failure));
    QVERIFY2(text.contains(printed), qPrintable(text));
}

QTEST_GUILESS_MAIN(RollPrintTest)
#include "tst_rollprint.moc"
