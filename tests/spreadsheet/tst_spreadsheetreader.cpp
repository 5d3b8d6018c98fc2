/*
 * Feeds the spreadsheet reader small documents and compares what it hands over with lists of text.
 * Most documents are built in a data table from XML pieces and written to a temporary folder, then
 * opened and read, while the fixtures are read where they lie. readAll() turns each row into one
 * line of text, so that position, text, missing formula results and merges are all checked by a
 * single comparison. The hostile files are read under much smaller limits and must end in a given
 * error. The last test calls the naming of cells directly, with no file.
 */
#include "spreadsheet/spreadsheetreader.h"
#include "tests/spreadsheet/spreadsheetfiles.h"

#include <QTemporaryDir>
#include <QTest>

// The spreadsheet reader on archives made here: what LibreOffice never
// writes (inline strings, formula results), and hostile files; and on the
// fixtures that LibreOffice, Gnumeric, openpyxl and XlsxWriter wrote. Those
// LibreOffice wrote from books.csv are read through rv61-check in
// tst_rv61check.
class SpreadsheetReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void readsFlatFiles_data();
    void readsFlatFiles();
    void readsProgramsFiles_data();
    void readsProgramsFiles();
    void refusesHostileFiles_data();
    void refusesHostileFiles();
    void namesCells_data();
    void namesCells();

private:
    // Shared by the tests that write files. Each has a file name of its own there and writes it
    // anew for each row, so no test depends on what another left.
    QTemporaryDir m_folder;
};

namespace {

using namespace SpreadsheetFiles;

// Every cell read, as "Sheet!A1=text", one per row joined by " | "; a
// formula without its value as "Sheet!A1 formula", a merged cell's text in
// a row it covers as "Sheet!A1=text (merged)".
QStringList readAll(SpreadsheetReader &reader, bool &read)
{
    QStringList rows;
    // The reader calls back once per row, and its result goes out through the parameter. Rows
    // handed over before a failure are still returned, so a caller has to check both.
    read = reader.read([&rows](const SpreadsheetRow &row) {
        QStringList cells;
        for (const SpreadsheetCell &cell : row.cells) {
            QString shown = row.reference(cell.column);
            // The marks are added in a fixed order, formula, text, merged, which the expected
            // lists have to follow.
            if (cell.formulaWithoutValue)
                shown += QStringLiteral(" formula");
            if (!cell.text.isEmpty())
                shown += u'=' + cell.text;
            if (cell.mergedFromAbove)
                shown += QStringLiteral(" (merged)");
            cells += shown;
        }
        // A row handed over without cells would add an empty string here. The expected lists hold
        // none, so they also check that blank rows are left out.
        rows += cells.join(QStringLiteral(" | "));
    });
    return rows;
}

// Unlike odsContent(), this declares the draw prefix too, so the tables given can hold frames and
// text boxes without declaring it themselves.
QByteArray fodsDocument(const QByteArray &tables)
{
    return "<?xml version=\"1.0\"?><office:document " + odsNamespaces +
           " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body>"
           "<office:spreadsheet>" +
           tables + "</office:spreadsheet></office:body></office:document>";
}

// The same namespace is bound twice, as the default for the elements and as ss for the attributes,
// since an attribute without a prefix belongs to no namespace. The ss prefix also lets a Data
// element change the default to HTML for its bold parts.
QByteArray excelDocument(const QByteArray &worksheets)
{
    return "<?xml version=\"1.0\"?><?mso-application progid=\"Excel.Sheet\"?><Workbook "
           "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:html=\"http://www.w3.org/TR/REC-html40\">" +
           worksheets + "</Workbook>";
}

// The build has to define the macro as a string literal, the path of the fixtures folder.
const QString fixtures = QStringLiteral(RV61_CATALOGUE_FIXTURES);

} // namespace

void SpreadsheetReaderTest::reads_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QStringList>("rows");

    // Two repeated blank rows put the text in row 3, and two blank columns put it in C, repeated
    // into D. The text is joined from "Tf-12929a", two spaces, "x" and "y", then a line break and
    // "two" from the second paragraph, without the comment. The last row, repeated twice, gives A4
    // and A5, and the empty sheet gives nothing.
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
    // String 1 is joined from its two runs, "Rf-" and "13a10b", without the reading aid in rPh.
    // The second row carries no references, so it follows row 2 as row 3 and its cells count from
    // A. Its second cell asks for string 7 of a table of two and is left out, without the read
    // failing.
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
    // What counts is whether a result was stored, not whether it is empty. A1 has none, and E1
    // names a type but no value, so both are reported. B1 stores an empty string and D1 an empty
    // paragraph: both are results, and with no text to show the cells are left out.
    QTest::newRow("ods: formulas with and without a value")
        << ods("<table:table table:name=\"Books\"><table:table-row>"
               "<table:table-cell table:formula=\"of:=[.B1]\"/>"
               "<table:table-cell table:formula=\"of:=&quot;&quot;\" office:value-type=\"string\" "
               "office:string-value=\"\"><text:p/></table:table-cell>"
               "<table:table-cell table:formula=\"of:=1\" office:value-type=\"float\" "
               "office:value=\"1\"><text:p>1</text:p></table:table-cell>"
               "<table:table-cell table:formula=\"of:=&quot;&quot;\"><text:p/></table:table-cell>"
               "<table:table-cell table:formula=\"of:=1\" office:value-type=\"float\"/>"
               "</table:table-row></table:table>")
        << QStringList{"Books!A1 formula | Books!C1=1 | Books!E1 formula"};
    // The title spans four rows from B1, so it comes again as merged in B2, B3 and B4, with rows 2
    // and 3 made from one repeated row. It spans two columns as well, but column C gets no copy.
    // Row 5 lies below the merge and has only its own text.
    QTest::newRow("ods: a title merged down, over repeated rows too")
        << ods("<table:table table:name=\"Books\"><table:table-row><table:table-cell>"
               "<text:p>Tf-12929a</text:p></table:table-cell><table:table-cell "
               "table:number-rows-spanned=\"4\" table:number-columns-spanned=\"2\"><text:p>War and "
               "Peace</text:p></table:table-cell><table:covered-table-cell/></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell><text:p>x"
               "</text:p></table:table-cell><table:covered-table-cell "
               "table:number-columns-repeated=\"2\"/></table:table-row>"
               "<table:table-row><table:table-cell/><table:covered-table-cell/></table:table-row>"
               "<table:table-row><table:table-cell><text:p>after</text:p></table:table-cell>"
               "<table:table-cell/></table:table-row></table:table>")
        << QStringList{"Books!A1=Tf-12929a | Books!B1=War and Peace",
                       "Books!A2=x | Books!B2=War and Peace (merged)",
                       "Books!A3=x | Books!B3=War and Peace (merged)",
                       "Books!B4=War and Peace (merged)", "Books!A5=after"};
    // The drawing stands after the cell's text in A1 and before it in B1, and its namespace is
    // bound to draw in one and to d in the other. Skipping it must therefore depend on neither the
    // order nor the prefix, and the text after it must still be read.
    QTest::newRow("ods: a text box and a shape in a cell are no cell text")
        << ods("<table:table table:name=\"Books\"><table:table-row><table:table-cell>"
               "<text:p>War and Peace</text:p><draw:frame "
               "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><draw:text-box>"
               "<text:p>lent to Anna</text:p></draw:text-box></draw:frame></table:table-cell>"
               "<table:table-cell><d:custom-shape "
               "xmlns:d=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><text:p>signed"
               "</text:p></d:custom-shape><text:p>Tf-12929a</text:p></table:table-cell>"
               "</table:table-row></table:table>")
        << QStringList{"Books!A1=War and Peace | Books!B1=Tf-12929a"};
    // Stray rows come before and after the table. The two before it must not move the numbering
    // either: the sheet's first row is still row 1.
    QTest::newRow("ods: rows outside every table belong to no sheet")
        << ods("<table:table-row><table:table-cell><text:p>War and Peace</text:p>"
               "</table:table-cell></table:table-row><table:table-row><table:table-cell>"
               "<text:p>x</text:p></table:table-cell></table:table-row>"
               "<table:table table:name=\"Books\"><table:table-row><table:table-cell>"
               "<text:p>Tf-12929a</text:p></table:table-cell></table:table-row></table:table>"
               "<table:table-row><table:table-cell><text:p>after</text:p></table:table-cell>"
               "</table:table-row>")
        << QStringList{"Books!A1=Tf-12929a"};
    // An empty v (A4) and a missing one (B4) both mean that no result was stored. With the type
    // "str", as in C4, an empty v is a result, the empty string, so that cell is not reported.
    QTest::newRow("xlsx: formulas without a value, as openpyxl writes them")
        << xlsx("<row r=\"4\"><c r=\"A4\"><f>CONCAT(\"hf-\",\"12101a\")</f><v></v></c>"
                "<c r=\"B4\"><f>B3</f></c><c r=\"C4\" t=\"str\"><f>\"\"</f><v></v></c>"
                "<c r=\"D4\" t=\"str\"><f>B1</f><v>Emma</v></c></row>",
                "<si><t>unused</t></si>")
        << QStringList{"Books!A4 formula | Books!B4 formula | Books!D4=Emma"};
    // xlsx() wraps its argument in sheetData, so the text closes that element, puts the merges
    // behind it and opens it again. The merges thus come after the cells they concern, yet have to
    // reach rows 4 and 5. B5 gets the title though the row has no such cell. A6:B6 goes across
    // only, so it adds nothing below.
    QTest::newRow("xlsx: a title merged down, the merges after the cells")
        << xlsx("<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"B3\" t=\"s\"><v>1</v>"
                "</c></row><row r=\"4\"><c r=\"A4\" t=\"s\"><v>2</v></c><c r=\"B4\"/></row>"
                "<row r=\"5\"><c r=\"A5\" t=\"s\"><v>2</v></c></row>"
                "<row r=\"6\"><c r=\"A6\" t=\"s\"><v>2</v></c></row></sheetData><mergeCells>"
                "<mergeCell ref=\"B3:C5\"/><mergeCell ref=\"A6:B6\"/></mergeCells><sheetData>",
                "<si><t>Tf-12929a</t></si><si><t>War and Peace</t></si><si><t>x</t></si>")
        << QStringList{"Books!A3=Tf-12929a | Books!B3=War and Peace",
                       "Books!A4=x | Books!B4=War and Peace (merged)",
                       "Books!A5=x | Books!B5=War and Peace (merged)", "Books!A6=x"};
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
    // The rows are compared before the result of the read is checked, so a failure shows first how
    // far the reader came.
    QCOMPARE(readAll(reader, read), rows);
    QVERIFY2(read, reader.error().constData());
}

// Flat XML files, told by their content: LibreOffice's .fods and Excel
// 2003's XML Spreadsheet.
void SpreadsheetReaderTest::readsFlatFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("rows");

    // The chart's own table lies inside the sheet's shapes, ahead of its rows. It must neither
    // appear as a sheet nor shift the numbering, so the title is still in A1. The covered cell A2
    // repeats the title without the words of the text box.
    QTest::newRow(".fods: a merge, a text box, a chart with a table of its own")
        << fodsDocument(
               "<table:table table:name=\"Books\"><table:shapes><draw:frame><draw:object>"
               "<office:document><office:body><office:chart><table:table table:name=\"local\">"
               "<table:table-row><table:table-cell><text:p>chart data</text:p>"
               "</table:table-cell></table:table-row></table:table></office:chart></office:body>"
               "</office:document></draw:object></draw:frame></table:shapes>"
               "<table:table-row><table:table-cell table:number-rows-spanned=\"2\"><text:p>"
               "War and Peace</text:p><draw:frame><draw:text-box><text:p>lent</text:p>"
               "</draw:text-box></draw:frame></table:table-cell><table:table-cell><text:p>"
               "Tf-12929a</text:p></table:table-cell></table:table-row><table:table-row>"
               "<table:covered-table-cell/><table:table-cell table:formula=\"of:=1\"/>"
               "</table:table-row></table:table>")
        << int(SpreadsheetReader::Format::FlatOpenDocument)
        << QStringList{"Books!A1=War and Peace | Books!B1=Tf-12929a",
                       "Books!A2=War and Peace (merged) | Books!B2 formula"};
    // The title starts at A2 and covers A2:B4, so a cell without an index takes the next free
    // column: C2 in its own row, C3 in the one below. The index 4 leads to D4, a formula without a
    // result, while E4 after it stores an empty one and is left out. The row with a span of 1
    // stands for rows 5 and 6, so "x" lands in row 7.
    QTest::newRow("Excel 2003: indexes, merges down and across, bold parts, a comment")
        << excelDocument(
               "<Worksheet ss:Name=\"My Books\"><Table><Row ss:Index=\"2\"><Cell "
               "ss:MergeDown=\"2\" ss:MergeAcross=\"1\"><Data ss:Type=\"String\">War and Peace"
               "</Data><Comment><Data>lent to Anna</Data></Comment></Cell><Cell><ss:Data "
               "ss:Type=\"String\" xmlns=\"http://www.w3.org/TR/REC-html40\"><B>Tf-</B><Font>"
               "12929a</Font></ss:Data></Cell></Row><Row><Cell><Data ss:Type=\"Number\">2</Data>"
               "</Cell></Row><Row><Cell ss:Index=\"4\" ss:Formula=\"=C3\"/><Cell "
               "ss:Formula=\"=&quot;&quot;\">"
               "<Data ss:Type=\"String\"></Data></Cell></Row>"
               "<Row ss:Span=\"1\"/><Row><Cell><Data ss:Type=\"String\">x</Data></Cell></Row>"
               "</Table></Worksheet><Worksheet ss:Name=\"Empty\"/>")
        << int(SpreadsheetReader::Format::ExcelXml)
        << QStringList{"'My Books'!A2=War and Peace | 'My Books'!C2=Tf-12929a",
                       "'My Books'!A3=War and Peace (merged) | 'My Books'!C3=2",
                       "'My Books'!A4=War and Peace (merged) | 'My Books'!D4 formula",
                       "'My Books'!A7=x"};
}

void SpreadsheetReaderTest::readsFlatFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, format);
    QFETCH(QStringList, rows);

    // The name has no extension, so only the content can tell the reader which format it is.
    const QString path = m_folder.filePath(QStringLiteral("flat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    // Closing writes out what is still buffered. Without it the reader, which opens the file by
    // its path, could find it cut short.
    file.close();
    SpreadsheetReader reader;
    QVERIFY2(reader.open(QFile::encodeName(path)), reader.error().constData());
    QCOMPARE(int(reader.format()), format);
    bool read = false;
    QCOMPARE(readAll(reader, read), rows);
    QVERIFY2(read, reader.error().constData());
}

// The committed fixtures of the programs people use, as each saves them:
// a title merged over three volumes, text boxes in cells, a formula without
// its value, inline strings with a bold part.
void SpreadsheetReaderTest::readsProgramsFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("rows");

    // One list serves six files, so the same table has to read alike whichever program and format
    // it was saved in. The title in B2 is merged down to B4 and has to reach the volumes in rows 3
    // and 4.
    const QStringList volumes{"Books!A1=ID | Books!B1=Title | Books!C1=Volume",
                              "Books!A2=Tf-12929a | Books!B2=War and Peace | Books!C2=1",
                              "Books!A3=Uf-12929b | Books!B3=War and Peace (merged) | Books!C3=2",
                              "Books!A4=Tf-17929b | Books!B4=War and Peace (merged) | Books!C4=3",
                              "Books!A5=Tf-12921b | Books!B5=Emma",
                              "Books!A6=Tf-12929b | Books!B6=Persuasion"};
    for (const char *name : {"volumes.ods", "volumes.xlsx", "volumes.fods", "volumes.xml",
                             "gnumeric-volumes.ods", "gnumeric-volumes.xlsx"})
        QTest::newRow(name) << QString::fromLatin1(name) << volumes;
    // The file holds a formula in A4 with no stored result. The row must still arrive, with the
    // formula marked and its title in B4.
    QTest::newRow("openpyxl") << "openpyxl-formula.xlsx"
                              << QStringList{"Books!A1=ID | Books!B1=Title",
                                             "Books!A2=Tf-12929a | Books!B2=Les Misérables",
                                             "Books!A3=Tf-12929b | Books!B3=Emma",
                                             "Books!A4 formula | Books!B4=Persuasion"};
    QTest::newRow("XlsxWriter") << "xlsxwriter-inline.xlsx"
                                << QStringList{"Books!A1=ID | Books!B1=Title",
                                               "Books!A2=Tf-12929a | Books!B2=Les Misérables",
                                               "Books!A3=Tf-12929b | Books!B3=Emma"};
}

void SpreadsheetReaderTest::readsProgramsFiles()
{
    QFETCH(QString, file);
    QFETCH(QStringList, rows);

    SpreadsheetReader reader;
    QVERIFY2(reader.open(QFile::encodeName(fixtures + u'/' + file)), reader.error().constData());
    bool read = false;
    QCOMPARE(readAll(reader, read), rows);
    QVERIFY2(read, reader.error().constData());
}

void SpreadsheetReaderTest::refusesHostileFiles_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QByteArray>("error");

    // A few hundred bytes of XML ask for 1,000,000 rows of 1,000 cells, a thousand million cells
    // with text. Neither the size of the file nor the bytes inflated would stop that, so the cells
    // need a cap of their own.
    const QByteArray manyCells =
        "<table:table table:name=\"Books\"><table:table-row table:number-rows-repeated=\"1000000\">"
        "<table:table-cell table:number-columns-repeated=\"1000\"><text:p>x</text:p>"
        "</table:table-cell></table:table-row></table:table>";
    // ods() gives two entries, so with the 30 added here there are 32, against the 20 allowed
    // below.
    Entries manyEntries = ods("");
    for (int i = 0; i < 30; ++i)
        manyEntries.append({"extra" + QByteArray::number(i), "x"});
    // Blanks deflate about a thousand to one.
    Entries bomb = ods("<table:table table:name=\"Books\"><table:table-row><table:table-cell>"
                       "<text:p>" +
                       QByteArray(8 * 1024 * 1024, ' ') +
                       "</text:p>"
                       "</table:table-cell></table:table-row></table:table>");

    // The one case refused on opening, since the number of entries is known before any is
    // inflated. The others open and fail during the read.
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
    // The entity b would grow only to 8 times 8, or 64, letters, far below every cap. The refusal
    // is of the DTD itself, whatever its entities would come to.
    QTest::newRow("DTD with entities")
        << Entries{{"mimetype", odsMimetype},
                   {"content.xml",
                    "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><office:document-content " +
                        odsNamespaces + ">&b;</office:document-content>"}}
        << true << QByteArray("content.xml: broken XML at line 1: a DTD, which is refused");
    // The 300 spans open inside seven other elements and are never closed. The depth passes 256
    // before the first end tag, so the error has to be about the nesting and not about broken
    // tags.
    QTest::newRow("XML nested too deep")
        << ods("<table:table table:name=\"Books\"><table:table-row><table:table-cell><text:p>" +
               QByteArray("<text:span>").repeated(300))
        << true << QByteArray("content.xml: XML elements nested more than 256 deep at line 1");
    // 100,000 empty strings take 500,000 bytes of XML, within the inflate cap of 1 MiB. The memory
    // cap of 262,144 bytes leaves fewer than three bytes for each string, so it is this cap that
    // has to stop them. The message gives the cap in whole MiB, so 256 KiB shows as 0.
    QTest::newRow("shared strings past the memory cap")
        << xlsx("<row><c t=\"s\"><v>0</v></c></row>", QByteArray("<si/>").repeated(100000)) << true
        << QByteArray("needs more than 0 MiB of memory for its shared strings and the cells of a "
                      "row, the cap for a spreadsheet");
    // 4,000 elements of 21 bytes, 84,000 bytes in all, stand for 256,000 spaces. In UTF-16 these
    // are 512,000 bytes, twice the memory cap, although the cell is a single one and the XML is
    // small.
    QTest::newRow("spaces past the memory cap")
        << ods("<table:table table:name=\"Books\"><table:table-row><table:table-cell><text:p>" +
               QByteArray("<text:s text:c=\"64\"/>").repeated(4000) +
               "</text:p></table:table-cell></table:table-row></table:table>")
        << true << QByteArray("needs more than 0 MiB of memory");
    // The cut falls just after the table's start tag. The archive itself is whole, so only the XML
    // can show that something is gone, and the read must fail instead of ending as if the sheet
    // were empty.
    QTest::newRow("content.xml cut short, and no manifest")
        << Entries{{"mimetype", odsMimetype},
                   {"content.xml",
                    odsContent("<table:table table:name=\"Books\"><table:table-row>"
                               "<table:table-cell><text:p>Tf-12929a</text:p></table:table-cell>"
                               "</table:table-row>")
                        .first(300)}}
        << true << QByteArray("content.xml: broken XML at line 1: Premature end of document");
    // Cells are named by their sheet, so with two sheets called Books a reference such as Books!A1
    // could mean either. Both are empty here: the name alone is enough to refuse the file.
    QTest::newRow("two sheets of one name")
        << ods("<table:table table:name=\"Books\"/><table:table table:name=\"Books\"/>") << true
        << QByteArray("has two sheets named \"Books\"");
    // Only the workbook entry is kept, which names the sheet by rId1. The list of relationships
    // put beside it is empty, so that ID leads to no sheet.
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
    // The limits go by position: bytes inflated, entries, cells with text and bytes of memory.
    // They are small so that little files reach them, and the numbers in the expected errors come
    // from here: another limit means other messages.
    SpreadsheetReader reader({1024 * 1024, 20, 100000, 256 * 1024});
    QCOMPARE(reader.open(QFile::encodeName(path)), opens);
    if (opens) {
        bool read = true;
        // The rows are ignored, since some may be handed over before the fault is reached. What
        // counts is that the read ends in failure.
        readAll(reader, read);
        QVERIFY(!read);
    }
    QVERIFY2(reader.error().contains(error), reader.error().constData());
    // Checked for every case, not only those about memory: whatever the reason for the refusal,
    // the reader must not have gone past its cap on the way.
    QVERIFY(reader.peakMemory() <= 256 * 1024);
}

void SpreadsheetReaderTest::namesCells_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("reference");
    // Rows count from 1 as in the reference, columns from 0, so column 0 is A.
    QTest::newRow("first cell") << "Books" << 1 << 0 << "Books!A1";
    QTest::newRow("last single letter") << "Books" << 12 << 25 << "Books!Z12";
    // Column 25 is Z, and 26 starts the two-letter names at AA. There is no digit for zero in
    // these names, so plain base 26 would be wrong from here on. The underscore in the sheet's
    // name calls for no quotes.
    QTest::newRow("two letters") << "B_2" << 7 << 26 << "B_2!AA7";
    // X, F and D are letters 24, 6 and 4: 24 times 676, plus 6 times 26, plus 4, is 16,384, or
    // 16,383 counted from 0.
    QTest::newRow("last column") << "Books" << 1 << 16383 << "Books!XFD1";
    QTest::newRow("blank in the name") << "My Books" << 12 << 0 << "'My Books'!A12";
    // A quote inside a quoted name is doubled, so that it does not end the name.
    QTest::newRow("quote in the name") << "Ann's" << 3 << 1 << "'Ann''s'!B3";
    QTest::newRow("digit first") << "2024" << 3 << 1 << "'2024'!B3";
    // Letters outside ASCII count as letters and need no quotes.
    QTest::newRow("letters beyond ASCII") << "Bücher" << 3 << 1 << "Bücher!B3";
}

void SpreadsheetReaderTest::namesCells()
{
    QFETCH(QString, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, reference);
    // The row needs no cells, as its sheet and number and the column given make the reference. The
    // extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    QCOMPARE((SpreadsheetRow{sheet, row, {}}).reference(column), reference);
}

QTEST_GUILESS_MAIN(SpreadsheetReaderTest)
#include "tst_spreadsheetreader.moc"
