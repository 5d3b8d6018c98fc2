#include "spreadsheet/spreadsheetreader.h"

#include "spreadsheet/officeopenxmlsheets.h"
#include "spreadsheet/opendocumentsheets.h"

namespace {

// Of the manifest, which lists the parts of the document, this much is read.
constexpr qint64 manifestCap = 1024 * 1024;

} // namespace

SpreadsheetReader::SpreadsheetReader(Limits limits)
    : m_limits(limits), m_archive({limits.inflatedBytes, limits.entries})
{}

bool SpreadsheetReader::open(const QByteArray &path)
{
    m_format = Format::NoSpreadsheet;
    if (!m_archive.open(path)) {
        m_error = m_archive.error();
        return m_archive.notZip();
    }
    if (m_archive.contains("xl/workbook.xml"))
        m_format = Format::OfficeOpenXml;
    else if (m_archive.contains("content.xml") && isOpenDocument())
        m_format = Format::OpenDocument;
    if (m_archive.error() == SpreadsheetProgress::stoppedError) {
        m_error = SpreadsheetProgress::stoppedError;
        return false;
    }
    return true;
}

// An OpenDocument file names its kind in its first entry, "mimetype"; a
// spreadsheet template counts too.
bool SpreadsheetReader::isOpenDocument()
{
    const std::unique_ptr<QIODevice> mimetype = m_archive.entry("mimetype");
    return mimetype &&
           mimetype->read(100).startsWith("application/vnd.oasis.opendocument.spreadsheet");
}

// A document saved with a password keeps its parts encrypted, which its
// manifest says of each; unread, content.xml would be taken for broken XML.
bool SpreadsheetReader::isEncrypted()
{
    const std::unique_ptr<QIODevice> manifest = m_archive.entry("META-INF/manifest.xml");
    return manifest && manifest->read(manifestCap).contains("encryption-data");
}

bool SpreadsheetReader::read(const SpreadsheetRowHandler &handle)
{
    const bool read = readSheets(handle);
    // A stopped entry may look to the XML reader like one that ended.
    if (m_archive.error() == SpreadsheetProgress::stoppedError) {
        m_error = SpreadsheetProgress::stoppedError;
        return false;
    }
    return read;
}

bool SpreadsheetReader::readSheets(const SpreadsheetRowHandler &handle)
{
    switch (m_format) {
    case Format::OpenDocument: {
        if (isEncrypted()) {
            m_error = "password-protected: save it without a password";
            return false;
        }
        OpenDocumentSheets sheets(m_archive, m_limits.cells);
        const bool read = sheets.read(handle);
        m_error = sheets.error();
        return read;
    }
    case Format::OfficeOpenXml: {
        OfficeOpenXmlSheets sheets(m_archive, m_limits.cells);
        const bool read = sheets.read(handle);
        m_error = sheets.error();
        return read;
    }
    case Format::NoSpreadsheet:
        break;
    }
    m_error = "not a spreadsheet";
    return false;
}
