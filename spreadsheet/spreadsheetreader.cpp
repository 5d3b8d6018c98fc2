#include "spreadsheet/spreadsheetreader.h"

#include "spreadsheet/excelxmlsheets.h"
#include "spreadsheet/officeopenxmlsheets.h"
#include "spreadsheet/opendocumentsheets.h"
#include "spreadsheet/watchedfile.h"

#include <QFile>

namespace {

// Of the manifest, which lists the parts of the document, this much is read.
constexpr qint64 manifestCap = 1024 * 1024;
const QString officeNamespace = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString excelNamespace = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
const QByteArray openDocumentSpreadsheet = "application/vnd.oasis.opendocument.spreadsheet";

} // namespace

SpreadsheetReader::SpreadsheetReader(Limits limits)
    : m_limits(limits), m_archive({limits.inflatedBytes, limits.entries}), m_budget(limits.memory)
{}

bool SpreadsheetReader::open(const QByteArray &path)
{
    m_format = Format::NoSpreadsheet;
    m_path = path;
    if (!m_archive.open(path)) {
        m_error = m_archive.error();
        return m_archive.notZip() && openFlat(path);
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

// A flat file is told by its root element: an OpenDocument document that
// names itself a spreadsheet, or Excel's Workbook.
bool SpreadsheetReader::openFlat(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString().toUtf8();
        return false;
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement &&
           xml.tokenType() != QXmlStreamReader::DTD) {
    }
    if (!xml.isStartElement())
        return true;
    if (xml.name() == u"document" && xml.namespaceUri() == officeNamespace &&
        xml.attributes()
            .value(officeNamespace, QStringLiteral("mimetype"))
            .startsWith(QLatin1StringView(openDocumentSpreadsheet)))
        m_format = Format::FlatOpenDocument;
    else if (xml.name() == u"Workbook" && xml.namespaceUri() == excelNamespace)
        m_format = Format::ExcelXml;
    if (m_format != Format::NoSpreadsheet && file.size() > m_limits.inflatedBytes) {
        m_error = "larger than " + QByteArray::number(m_limits.inflatedBytes) +
                  " bytes, the cap for a spreadsheet";
        return false;
    }
    return true;
}

// An OpenDocument file names its kind in its first entry, "mimetype"; a
// spreadsheet template counts too.
bool SpreadsheetReader::isOpenDocument()
{
    const std::unique_ptr<QIODevice> mimetype = m_archive.entry("mimetype");
    return mimetype && mimetype->read(100).startsWith(openDocumentSpreadsheet);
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
        SpreadsheetXml xml(m_archive, "content.xml");
        OpenDocumentSheets sheets(xml, m_limits.cells, m_budget);
        const bool read = sheets.read(handle);
        m_error = sheets.error();
        return read;
    }
    case Format::OfficeOpenXml: {
        OfficeOpenXmlSheets sheets(m_archive, m_limits.cells, m_budget);
        const bool read = sheets.read(handle);
        m_error = sheets.error();
        return read;
    }
    case Format::FlatOpenDocument:
    case Format::ExcelXml:
        return readFlat(handle);
    case Format::NoSpreadsheet:
        break;
    }
    m_error = "not a spreadsheet";
    return false;
}

bool SpreadsheetReader::readFlat(const SpreadsheetRowHandler &handle)
{
    auto file = std::make_unique<WatchedFile>(QFile::decodeName(m_path), m_progress);
    if (!file->open(QIODevice::ReadOnly)) {
        m_error = file->errorString().toUtf8();
        return false;
    }
    const WatchedFile &watched = *file;
    SpreadsheetXml xml(std::move(file));
    bool read = false;
    if (m_format == Format::ExcelXml) {
        ExcelXmlSheets sheets(xml, m_limits.cells, m_budget);
        read = sheets.read(handle);
        m_error = sheets.error();
    } else {
        OpenDocumentSheets sheets(xml, m_limits.cells, m_budget);
        read = sheets.read(handle);
        m_error = sheets.error();
    }
    // A stopped file looks to the XML reader like one that ended.
    if (watched.stopped()) {
        m_error = SpreadsheetProgress::stoppedError;
        return false;
    }
    return read;
}

void SpreadsheetReader::setProgress(const SpreadsheetProgress &progress)
{
    m_progress = progress;
    m_archive.setProgress(progress);
}
