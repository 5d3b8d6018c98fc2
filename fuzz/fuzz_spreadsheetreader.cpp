// Fuzz target for the spreadsheet reader: any file is read or refused with
// a message, within the caps, without a fault, and what is read is shaped
// as the reader promises. The first byte picks what the rest is: 0 a whole
// file; 1 the content.xml of an OpenDocument spreadsheet; 2 the sheet and
// 3 the shared strings of an Office Open XML workbook, the other parts
// fixed; 4 the body of a flat OpenDocument spreadsheet (.fods) and 5 that of
// Excel 2003's XML Spreadsheet, after their root element. So the XML is
// fuzzed past the zip and past telling the format, and the zip on its own.
#include "spreadsheet/spreadsheetreader.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Aborts, because a fuzzer takes an abort for a crash and keeps the input that led to it. The
// promise that failed is printed first.
[[noreturn]] void broken(const char *property)
{
    std::fprintf(stderr, "broken: %s\n", property);
    std::abort();
}

using Entries = QList<std::pair<QByteArray, QByteArray>>;

const QByteArray relationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The parts refer to each other: the sheet's r:id, rId1, is resolved by the relationships to
// worksheets/sheet1.xml, and the shared strings are marked by their Type. Whichever part is
// fuzzed, the way to it stays well formed.
Entries workbook(const QByteArray &sheet, const QByteArray &sharedStrings)
{
    return {
        {"xl/workbook.xml", "<workbook xmlns:r=\"" + relationships +
                                "\"><sheets><sheet name=\"My Books\" r:id=\"rId1\"/></sheets>"
                                "</workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"" +
             relationships + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/sharedStrings.xml", sharedStrings},
    };
}

// The sources point into entries without copying them, and libzip reads them in zip_close, so
// entries must outlive that call.
bool writeZip(const QByteArray &path, const Entries &entries)
{
    zip_t *archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    if (!archive)
        return false;
    for (const auto &[name, content] : entries) {
        zip_source_t *source =
            zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        // A source belongs to the archive once zip_file_add has taken it; until then it is freed
        // here. A null source may be freed too. Discarding the archive writes nothing.
        if (!source || zip_file_add(archive, name.constData(), source, 0) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

const QByteArray flatOpenDocument =
    "<?xml version=\"1.0\"?><office:document "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">";
const QByteArray excelXml = "<?xml version=\"1.0\"?><Workbook "
                            "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                            "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">";

// The input must hold at least the first byte, as both the slice and the choice below rely on it.
bool writeFile(const QByteArray &path, QByteArrayView input)
{
    QByteArray rest = input.sliced(1).toByteArray();
    // The remainder makes each byte value pick a form: 7 is the same as 1, and 6 the same as 0,
    // which writes the rest unchanged.
    switch (uchar(input[0]) % 6) {
    case 1:
        return writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                               {"content.xml", rest}});
    case 2:
        return writeZip(path,
                        workbook(rest, "<sst><si><t>Tf-12929a</t></si><si><t>x</t></si></sst>"));
    // The fixed sheet asks for strings 0 and 3, so a fuzzed table of one to three strings is also
    // asked for one it does not have. The second cell gives no reference of its own.
    case 3:
        return writeZip(path,
                        workbook("<worksheet><sheetData><row r=\"2\"><c r=\"B2\" t=\"s\"><v>0"
                                 "</v></c><c t=\"s\"><v>3</v></c></row></sheetData></worksheet>",
                                 rest));
    // In this case and the next the root element is opened but not closed; the closing tag is left
    // to the input.
    case 4:
        rest.prepend(flatOpenDocument);
        break;
    case 5:
        rest.prepend(excelXml);
        break;
    default:
        break;
    }
    QFile file(QFile::decodeName(path));
    // A short write counts as a failure, so the reader is not tried on half an input.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(rest) == rest.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // One folder serves all runs of the process, and each run overwrites the same file in it.
    static const QTemporaryDir folder;
    if (size == 0)
        return 0;
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("input")));
    // A file that could not be written says nothing about the reader, so the run ends without a
    // verdict.
    if (!writeFile(path, QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size))))
        return 0;

    const SpreadsheetReader::Limits limits{4 * 1024 * 1024, 64, 100000, 8 * 1024 * 1024};
    SpreadsheetReader reader(limits);
    if (!reader.open(path)) {
        if (reader.error().isEmpty())
            broken("a file that cannot be opened is refused with a message");
        return 0;
    }
    qint64 cells = 0;
    int lastRow = 0;
    QString lastSheet;
    // Each row is checked as it is handed over; the sheet and row number before it are kept
    // outside the callback for the check of order.
    const bool read = reader.read([&](const SpreadsheetRow &row) {
        if (row.number < 1 || row.number > 16 * 1024 * 1024 || row.cells.isEmpty())
            broken("rows hand over cells with text, numbered from 1 within a sheet's size");
        // Two rows in a row with the same number pass; only a step back within a sheet is broken.
        if (row.sheet == lastSheet && row.number < lastRow)
            broken("the rows of an OpenDocument sheet come in order");
        lastSheet = row.sheet;
        const bool inOrder = reader.format() == SpreadsheetReader::Format::OpenDocument ||
                             reader.format() == SpreadsheetReader::Format::FlatOpenDocument;
        // For the other formats 0 is kept, and no row number from 1 up lies below it, so their
        // order is not checked.
        lastRow = inOrder ? row.number : 0;
        // The columns with text of their own are gathered first, since the check below must hold
        // wherever in the row the merged cell stands.
        QSet<int> ownColumns;
        for (const SpreadsheetCell &cell : row.cells) {
            if (!cell.mergedFromAbove)
                ownColumns.insert(cell.column);
        }
        for (const SpreadsheetCell &cell : row.cells) {
            // The two flags must agree: empty text needs formulaWithoutValue, and text rules it
            // out. Columns run from 0 to 16383.
            if (cell.column < 0 || cell.column >= 16 * 1024 ||
                cell.text.isEmpty() != cell.formulaWithoutValue)
                broken("cells have text, or are a formula without one, in a column within a "
                       "sheet's size");
            if (cell.mergedFromAbove && cell.formulaWithoutValue)
                broken("a merged cell's text stands in the rows it covers");
            if (cell.mergedFromAbove && ownColumns.contains(cell.column))
                broken("a merged cell's text takes a column the row holds no text in");
            if (!row.reference(cell.column).endsWith(QString::number(row.number)))
                broken("a cell's reference ends with its row");
        }
        // Text repeated from a merged cell counts as a cell here too.
        cells += row.cells.size();
    });
    if (cells > limits.cells)
        broken("no more cells than the cap are handed over");
    if (reader.peakMemory() > limits.memory)
        broken("no more memory is held for text than the cap");
    const bool spreadsheet = reader.format() != SpreadsheetReader::Format::NoSpreadsheet;
    // Two outcomes pass: read, with a spreadsheet's format and no error, or not read, with an
    // error. Success with a message and failure without one are both broken.
    if ((read && !spreadsheet) || read == !reader.error().isEmpty())
        broken("a spreadsheet is read or refused with a message");
    return 0;
}
