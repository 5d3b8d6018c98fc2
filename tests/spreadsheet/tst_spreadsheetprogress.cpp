#include "spreadsheet/spreadsheetreader.h"
#include "tests/spreadsheet/spreadsheetfiles.h"
#include "tests/support/zipwriter.h"

#include <QTemporaryDir>
#include <QTest>

// The spreadsheet reader watched: the bytes it has inflated, told as it
// goes, and a stop, asked as each piece is inflated, ending a long read.
class SpreadsheetProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tellsProgress_data();
    void tellsProgress();
    void stops_data();
    void stops();

private:
    QTemporaryDir m_folder;
};

namespace {

constexpr int rows = 20000;

// A sheet of many rows, each an ID and a title, as each format holds it.
ZipEntries openDocument()
{
    QByteArray table;
    for (int row = 1; row <= rows; ++row) {
        table += "<table:table-row><table:table-cell><text:p>Tf-12929a</text:p></table:table-cell>"
                 "<table:table-cell><text:p>Title " +
                 QByteArray::number(row) + "</text:p></table:table-cell></table:table-row>";
    }
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
            {"content.xml",
             "<?xml version=\"1.0\"?><office:document-content "
             "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
             "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
             "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
             "<office:spreadsheet><table:table table:name=\"Books\">" +
                 table +
                 "</table:table></office:spreadsheet></office:body></office:document-content>"}};
}

ZipEntries officeOpenXml()
{
    QByteArray sheetData;
    for (int row = 1; row <= rows; ++row) {
        const QByteArray number = QByteArray::number(row);
        sheetData += "<row r=\"" + number + "\"><c r=\"A" + number +
                     "\" t=\"inlineStr\"><is><t>Tf-12929a</t></is></c><c r=\"B" + number +
                     "\" t=\"inlineStr\"><is><t>Title " + number + "</t></is></c></row>";
    }
    return SpreadsheetFiles::xlsxWorkbook(sheetData);
}

// The same sheet as a flat .fods, one XML file: its content.xml with the
// root of a flat document.
QByteArray flatOpenDocument()
{
    QByteArray content = openDocument().at(1).second;
    content.replace("office:document-content ",
                    "office:document office:mimetype=\"application/vnd.oasis.opendocument."
                    "spreadsheet\" ");
    content.replace("</office:document-content>", "</office:document>");
    return content;
}

void addFormats()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("OpenDocument") << QStringLiteral("books.ods");
    QTest::newRow("Office Open XML") << QStringLiteral("books.xlsx");
    QTest::newRow("flat OpenDocument") << QStringLiteral("books.fods");
}

} // namespace

void SpreadsheetProgressTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(writeZip(m_folder.filePath(QStringLiteral("books.ods")), openDocument()));
    QVERIFY(writeZip(m_folder.filePath(QStringLiteral("books.xlsx")), officeOpenXml()));
    QFile flat(m_folder.filePath(QStringLiteral("books.fods")));
    QVERIFY(flat.open(QIODevice::WriteOnly));
    const QByteArray content = flatOpenDocument();
    QCOMPARE(flat.write(content), content.size());
}

void SpreadsheetProgressTest::tellsProgress_data()
{
    addFormats();
}

// Every entry read is inflated whole, so the bytes end at what the archive
// declares (a flat file's size), having grown in many steps.
void SpreadsheetProgressTest::tellsProgress()
{
    QFETCH(QString, file);
    SpreadsheetReader reader;
    QList<std::pair<qint64, qint64>> told;
    reader.setProgress({{}, [&](qint64 done, qint64 total) { told.append({done, total}); }});
    QVERIFY(reader.open(QFile::encodeName(m_folder.filePath(file))));
    int read = 0;
    QVERIFY2(reader.read([&](const SpreadsheetRow &) { ++read; }), reader.error().constData());
    QCOMPARE(read, rows);
    QVERIFY(told.size() > 10);
    const qint64 total = told.first().second;
    QVERIFY(total > rows * 50);
    for (qsizetype i = 1; i < told.size(); ++i) {
        QVERIFY(told.at(i).first >= told.at(i - 1).first);
        QCOMPARE(told.at(i).second, total);
    }
    QCOMPARE(told.last().first, total);
}

void SpreadsheetProgressTest::stops_data()
{
    addFormats();
}

// Asked to stop halfway, the read ends soon after, and says it stopped; a
// stop before any of it is read stops the opening.
void SpreadsheetProgressTest::stops()
{
    QFETCH(QString, file);
    const QByteArray path = QFile::encodeName(m_folder.filePath(file));
    int read = 0;
    SpreadsheetReader reader;
    reader.setProgress({[&] { return read >= rows / 2; }, {}});
    QVERIFY(reader.open(path));
    QVERIFY(!reader.read([&](const SpreadsheetRow &) { ++read; }));
    QCOMPARE(reader.error(), QByteArray(SpreadsheetProgress::stoppedError));
    QVERIFY2(read >= rows / 2 && read < rows, QByteArray::number(read).constData());

    SpreadsheetReader stopped;
    stopped.setProgress({[] { return true; }, {}});
    int none = 0;
    const bool opened = stopped.open(path);
    QVERIFY(!opened || !stopped.read([&](const SpreadsheetRow &) { ++none; }));
    QCOMPARE(stopped.error(), QByteArray(SpreadsheetProgress::stoppedError));
    QCOMPARE(none, 0);
}

QTEST_GUILESS_MAIN(SpreadsheetProgressTest)
#include "tst_spreadsheetprogress.moc"
