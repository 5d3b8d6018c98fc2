#include "spreadsheet/spreadsheetreader.h"

#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

// The spreadsheet reader on archives made here: what LibreOffice never
// writes (inline strings, formula results), and hostile files. The fixtures
// LibreOffice wrote are read through rv61-check in tst_rv61check.
class SpreadsheetReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void refusesHostileFiles_data();
    void refusesHostileFiles();
    void namesCells_data();
    void namesCells();

private:
    QTemporaryDir m_folder;
};

namespace {

using Entries = QList<std::pair<QByteArray, QByteArray>>; // name, content

const QByteArray odsMimetype = "application/vnd.oasis.opendocument.spreadsheet";
const QByteArray odsNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")";

QByteArray odsContent(const QByteArray &tables)
{
    return "<?xml version=\"1.0\"?><office:document-content " + odsNamespaces +
           "><office:body><office:spreadsheet>" + tables +
           "</office:spreadsheet></office:body></office:document-content>";
}

Entries ods(const QByteArray &tables)
{
    return {{"mimetype", odsMimetype}, {"content.xml", odsContent(tables)}};
}

const QByteArray xlsxMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray xlsxRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook of one sheet, "Books", whose sheetData is given.
Entries xlsx(const QByteArray &sheetData, const QByteArray &sharedStrings = {})
{
    Entries entries{
        {"xl/workbook.xml", "<workbook xmlns=\"" + xlsxMain + "\" xmlns:r=\"" + xlsxRelationships +
                                "\"><sheets><sheet name=\"Books\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             xlsxRelationships +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" +
             xlsxRelationships + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + xlsxMain + "\"><sheetData>" +
                                         sheetData + "</sheetData></worksheet>"},
    };
    if (!sharedStrings.isEmpty())
        entries.append({"xl/sharedStrings.xml",
                        "<sst xmlns=\"" + xlsxMain + "\">" + sharedStrings + "</sst>"});
    return entries;
}

// Writes a zip with libzip, each entry deflated.
bool writeZip(const QString &path, const Entries &entries)
{
    int code = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    for (const auto &[name, content] : entries) {
        zip_source_t *source =
            zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

// Every cell read, as "Sheet!A1=text", one per row joined by " | ".
QStringList readAll(SpreadsheetReader &reader, bool &read)
{
    QStringList rows;
    read = reader.read([&rows](const SpreadsheetRow &row) {
        QStringList cells;
        for (const SpreadsheetCell &cell : row.cells)
            cells += row.reference(cell.column) + u'=' + cell.text;
        rows += cells.join(QStringLiteral(" | "));
    });
    return rows;
}

} // namespace

void SpreadsheetReaderTest::reads_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("ods: repeated rows and cells, spaces, paragraphs, a comment")
        << ods("<table:table table:name=\"Books\">"
               "<table:table-row "
               "table:number-rows-repeated=\"2\"><table:table-cell/></table:table-row>"
               "<table:table-row><table:table-cell table:number-columns-repeated=\"2\"/>"
               "<table:table-cell table:number-columns-repeated=\"2\"><text:p>Tf-12929a<text:s "
               "text:c=\"2\"/>x<text:span>y</text:span></text:p><text:p>two</text:p>"
               "<office:annotation><text:p>a comment</text:p></office:annotation>"
               "</table:table-cell></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell>"
               "<text:p>hf12101a</text:p></table:table-cell></table:table-row>"
               "</table:table><table:table table:name=\"Empty\"/>")
        << QStringList{"Books!C3=Tf-12929a  xy\ntwo | Books!D3=Tf-12929a  xy\ntwo",
                       "Books!A4=hf12101a", "Books!A5=hf12101a"};
    QTest::newRow("xlsx: shared, inline and formula strings, numbers")
        << xlsx("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"C2\" t=\"inlineStr\"><is><t>"
                "Tf-12929a</t></is></c><c r=\"D2\" t=\"str\"><f>CONCAT(\"hf\",\"12101a\")</f>"
                "<v>hf12101a</v></c><c r=\"E2\"><v>1212929</v></c></row>"
                "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>7</v></c></row>",
                "<si><t>id</t></si><si><r><t>Rf-</t></r><r><t>13a10b</t></r>"
                "<rPh><t>reading aid</t></rPh></si>")
        << QStringList{
               "Books!A2=Rf-13a10b | Books!C2=Tf-12929a | Books!D2=hf12101a | Books!E2=1212929",
               "Books!A3=id"};
}

void SpreadsheetReaderTest::reads()
{
    QFETCH(Entries, entries);
    QFETCH(QStringList, rows);

    const QString path = m_folder.filePath(QStringLiteral("reads"));
    QVERIFY(writeZip(path, entries));
    SpreadsheetReader reader;
    QVERIFY2(reader.open(QFile::encodeName(path)), reader.error().constData());
    QVERIFY(reader.format() != SpreadsheetReader::Format::NoSpreadsheet);
    bool read = false;
    QCOMPARE(readAll(reader, read), rows);
    QVERIFY2(read, reader.error().constData());
}

void SpreadsheetReaderTest::refusesHostileFiles_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QByteArray>("error");

    const QByteArray manyCells =
        "<table:table table:name=\"Books\"><table:table-row table:number-rows-repeated=\"1000000\">"
        "<table:table-cell table:number-columns-repeated=\"1000\"><text:p>x</text:p>"
        "</table:table-cell></table:table-row></table:table>";
    Entries manyEntries = ods("");
    for (int i = 0; i < 30; ++i)
        manyEntries.append({"extra" + QByteArray::number(i), "x"});
    // Blanks deflate about a thousand to one.
    Entries bomb = ods("<table:table table:name=\"Books\"><table:table-row><table:table-cell>"
                       "<text:p>" +
                       QByteArray(8 * 1024 * 1024, ' ') +
                       "</text:p>"
                       "</table:table-cell></table:table-row></table:table>");

    QTest::newRow("too many entries")
        << manyEntries << false << QByteArray("holds 32 entries, more than the 20");
    QTest::newRow("zip bomb") << bomb << true
                              << QByteArray("inflates to more than 1048576 bytes (at content.xml)");
    QTest::newRow("oversized shared strings")
        << xlsx("<row><c t=\"s\"><v>0</v></c></row>",
                "<si><t>" + QByteArray(2 * 1024 * 1024, 'x') + "</t></si>")
        << true << QByteArray("inflates to more than 1048576 bytes (at xl/sharedStrings.xml)");
    QTest::newRow("repeated cells past the cap")
        << ods(manyCells) << true << QByteArray("more cells with text than the cap");
    QTest::newRow("broken XML") << ods("<table:table table:name=\"Books\"><table:table-row>")
                                << true << QByteArray("content.xml: broken XML at line 1");
    QTest::newRow("DTD with entities")
        << Entries{{"mimetype", odsMimetype},
                   {"content.xml",
                    "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><office:document-content " +
                        odsNamespaces + ">&b;</office:document-content>"}}
        << true << QByteArray("content.xml: broken XML at line 1: a DTD, which is refused");
    QTest::newRow("sheet the workbook does not hold")
        << Entries{xlsx("").first(1)} + Entries{{"xl/_rels/workbook.xml.rels", "<Relationships/>"}}
        << true << QByteArray("names a sheet \"Books\" that it does not hold");
}

void SpreadsheetReaderTest::refusesHostileFiles()
{
    QFETCH(Entries, entries);
    QFETCH(bool, opens);
    QFETCH(QByteArray, error);

    const QString path = m_folder.filePath(QStringLiteral("hostile"));
    QVERIFY(writeZip(path, entries));
    SpreadsheetReader reader({1024 * 1024, 20, 100000});
    QCOMPARE(reader.open(QFile::encodeName(path)), opens);
    if (opens) {
        bool read = true;
        readAll(reader, read);
        QVERIFY(!read);
    }
    QVERIFY2(reader.error().contains(error), reader.error().constData());
}

void SpreadsheetReaderTest::namesCells_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("reference");
    QTest::newRow("first cell") << "Books" << 1 << 0 << "Books!A1";
    QTest::newRow("last single letter") << "Books" << 12 << 25 << "Books!Z12";
    QTest::newRow("two letters") << "B_2" << 7 << 26 << "B_2!AA7";
    QTest::newRow("last column") << "Books" << 1 << 16383 << "Books!XFD1";
    QTest::newRow("blank in the name") << "My Books" << 12 << 0 << "'My Books'!A12";
    QTest::newRow("quote in the name") << "Ann's" << 3 << 1 << "'Ann''s'!B3";
    QTest::newRow("digit first") << "2024" << 3 << 1 << "'2024'!B3";
    QTest::newRow("letters beyond ASCII") << "Bücher" << 3 << 1 << "Bücher!B3";
}

void SpreadsheetReaderTest::namesCells()
{
    QFETCH(QString, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, reference);
    QCOMPARE((SpreadsheetRow{sheet, row, {}}).reference(column), reference);
}

QTEST_GUILESS_MAIN(SpreadsheetReaderTest)
#include "tst_spreadsheetreader.moc"
