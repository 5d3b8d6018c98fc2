#include "catalogue/cataloguereader.h"

#include "catalogue/delimitedreader.h"
#include "catalogue/fileformat.h"
#include "catalogue/ole2sniffer.h"
#include "spreadsheet/spreadsheetreader.h"
#include "textcodec/textcodec.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// A catalogue is held whole; anything larger is no catalogue of books.
constexpr qint64 textCap = 256LL * 1024 * 1024;
// Columns further right are never a catalogue's IDs or titles.
constexpr int columnCap = 1024;

} // namespace

bool CatalogueReader::read(const QString &path)
{
    m_tables.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    if (file.size() > textCap) {
        m_error =
            QStringLiteral("larger than %1 bytes, the most a catalogue may have").arg(textCap);
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_error = file.errorString();
        return false;
    }
    if (FileFormat::of(bytes).kind() == FileFormat::Zip)
        return readSpreadsheet(path);
    QString text;
    if (!decodeText(bytes, text, m_error))
        return false;
    CatalogueTable table{path, {}, {}};
    int number = 0;
    for (const DelimitedReader::Record &record : DelimitedReader::read(text))
        table.rows += CatalogueRow{++number, record.line, record.fields};
    m_tables += table;
    return true;
}

bool CatalogueReader::decodeText(const QByteArray &bytes, QString &text, QString &error)
{
    const FileFormat format = FileFormat::of(bytes);
    const QByteArrayView body = QByteArrayView(bytes).sliced(format.bomLength());
    switch (format.kind()) {
    case FileFormat::Utf8:
        // IDs are ASCII: text that is not UTF-8 is the 8-bit text of Windows.
        text = TextCodec::displayText(body.toByteArray());
        return true;
    case FileFormat::Utf16LE:
        text = QStringDecoder(QStringDecoder::Utf16LE).decode(body);
        return true;
    case FileFormat::Utf16BE:
        text = QStringDecoder(QStringDecoder::Utf16BE).decode(body);
        return true;
    case FileFormat::Ole2: {
        Ole2Sniffer sniffer;
        sniffer.feed(bytes);
        error = sniffer.message();
        return false;
    }
    case FileFormat::Zip:
    case FileFormat::NotText:
        break;
    }
    error = FileFormat::notTextMessage();
    return false;
}

bool CatalogueReader::readSpreadsheet(const QString &path)
{
    return readSpreadsheet(
        QFile::encodeName(path), columnCap,
        [&](const QString &sheet, const CatalogueRow &row) {
            if (m_tables.isEmpty() || m_tables.last().sheet != sheet)
                m_tables += CatalogueTable{path, sheet, {}};
            m_tables.last().rows += row;
        },
        m_error);
}

bool CatalogueReader::readSpreadsheet(const QByteArray &path, int columnCap,
                                      const RowHandler &handle, QString &error)
{
    SpreadsheetReader reader;
    if (!reader.open(path)) {
        error = QString::fromUtf8(reader.error());
        return false;
    }
    if (reader.format() == SpreadsheetReader::Format::NoSpreadsheet) {
        error = FileFormat::notTextMessage();
        return false;
    }
    const bool read = reader.read([&](const SpreadsheetRow &row) {
        CatalogueRow catalogueRow{row.number, row.number, {}};
        for (const SpreadsheetCell &cell : row.cells) {
            if (cell.column >= columnCap)
                break;
            while (catalogueRow.cells.size() < cell.column)
                catalogueRow.cells += QString();
            catalogueRow.cells += cell.text;
        }
        handle(row.sheet, catalogueRow);
    });
    if (!read)
        error = QString::fromUtf8(reader.error());
    return read;
}
