#include "catalogue/cataloguereader.h"

#include "catalogue/delimitedreader.h"
#include "catalogue/fileformat.h"
#include "catalogue/ole2sniffer.h"
#include "catalogue/textencoding.h"
#include "checker/showntext.h"
#include "spreadsheet/spreadsheetreader.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdio>

namespace {

// A catalogue is held whole; anything larger is no catalogue of books.
constexpr qint64 sizeCap = 256LL * 1024 * 1024;
// Columns further right are never a catalogue's IDs or titles.
constexpr int columnCap = 1024;
constexpr qint64 copySize = 64 * 1024;

} // namespace

QString CatalogueReader::nameOf(const QString &path)
{
    return path == u"-" ? QStringLiteral("(standard input)") : path;
}

QString CatalogueReader::tooLargeMessage()
{
    return QStringLiteral("larger than %1 bytes, the most a catalogue may have").arg(sizeCap);
}

// Standard input, and a pipe given by name, can be read only once: they
// are copied first.
bool CatalogueReader::read(const QString &path)
{
    m_tables.clear();
    m_warnings.clear();
    const bool standardInput = path == u"-";
    QFile file(path);
    if (!(standardInput ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly))) {
        m_error = file.errorString();
        return false;
    }
    if (!standardInput && !file.isSequential())
        return readFile(file, path, path);
    QTemporaryFile copy;
    if (!spool(file, copy, m_error))
        return false;
    return readFile(copy, copy.fileName(), nameOf(path));
}

bool CatalogueReader::spool(QIODevice &from, QTemporaryFile &copy, QString &error)
{
    if (!copy.open()) {
        error = QStringLiteral("cannot make a temporary file to read it from: %1")
                    .arg(copy.errorString());
        return false;
    }
    QByteArray buffer(copySize, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 count = from.read(buffer.data(), buffer.size());
        if (count < 0) {
            error = from.errorString();
            return false;
        }
        if (count == 0)
            break;
        copied += count;
        if (copied > sizeCap) {
            error = tooLargeMessage();
            return false;
        }
        if (copy.write(buffer.constData(), count) != count) {
            error = QStringLiteral("cannot write the temporary file it is read from: %1")
                        .arg(copy.errorString());
            return false;
        }
    }
    if (!copy.flush() || !copy.seek(0)) {
        error = QStringLiteral("cannot write the temporary file it is read from: %1")
                    .arg(copy.errorString());
        return false;
    }
    return true;
}

bool CatalogueReader::readFile(QFile &file, const QString &path, const QString &name)
{
    if (file.size() > sizeCap) {
        m_error = tooLargeMessage();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_error = file.errorString();
        return false;
    }
    if (FileFormat::of(bytes).kind() == FileFormat::Zip)
        return readSpreadsheet(path, name);
    return readText(bytes, name);
}

// A record is numbered by the line it starts on, so a place in a report is
// what --rows takes; so is a stray byte's, in the record it stands in.
bool CatalogueReader::readText(const QByteArray &bytes, const QString &name)
{
    QString text;
    TextEncoding encoding;
    if (!decodeText(bytes, text, m_error, encoding))
        return false;
    CatalogueTable table{name, {}, {}};
    for (const DelimitedReader::Record &record : DelimitedReader::read(text))
        table.rows += CatalogueRow{int(record.line), record.fields};
    if (encoding.isMixed()) {
        QStringList places;
        for (const qint64 line : encoding.strayLines()) {
            const auto after = std::upper_bound(
                table.rows.cbegin(), table.rows.cend(), line,
                [](qint64 line, const CatalogueRow &row) { return line < row.number; });
            const int number = after == table.rows.cbegin() ? int(line) : (after - 1)->number;
            places += table.reference(CatalogueRow{number, {}}, 0);
        }
        m_warnings += ShownText::of(name) + QStringLiteral(": ") + encoding.mixedWarning(places);
    }
    m_tables += table;
    return true;
}

bool CatalogueReader::decodeText(const QByteArray &bytes, QString &text, QString &error)
{
    TextEncoding encoding;
    return decodeText(bytes, text, error, encoding);
}

// 8-bit text is told from all of it before any of it is decoded.
bool CatalogueReader::decodeText(const QByteArray &bytes, QString &text, QString &error,
                                 TextEncoding &encoding)
{
    const FileFormat format = FileFormat::of(bytes);
    const QByteArrayView body = QByteArrayView(bytes).sliced(format.bomLength());
    switch (format.kind()) {
    case FileFormat::Utf8:
        encoding = TextEncoding(format.bomLength() > 0);
        encoding.feed(body);
        encoding.finish();
        text = encoding.decoded(body);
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

bool CatalogueReader::readSpreadsheet(const QString &path, const QString &name)
{
    return readSpreadsheet(
        QFile::encodeName(path), columnCap,
        [&](const QString &sheet, const CatalogueRow &row) {
            if (m_tables.isEmpty() || m_tables.last().sheet != sheet)
                m_tables += CatalogueTable{name, sheet, {}};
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
        CatalogueRow catalogueRow{row.number, {}};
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
