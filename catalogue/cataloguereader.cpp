/*
 * Turns a catalogue file into a stream of rows handed to a callback. open() settles which path is
 * read, copying pipes and standard input into a temporary file, and must succeed before
 * readRows(), which looks at the first bytes and branches to text or spreadsheet. Text goes in
 * pieces through the encoding test, the decoder and the record splitter; the encoding found is
 * kept for later passes until the next open(). Failures return false and leave their reason in
 * m_error or the caller's error string, and a stop request counts as a failure.
 */
#include "catalogue/cataloguereader.h"

#include "catalogue/delimitedreader.h"
#include "catalogue/fileformat.h"
#include "catalogue/ole2sniffer.h"
#include "catalogue/textencoding.h"
#include "checker/showntext.h"
#include "spreadsheet/spreadsheetreader.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A catalogue is held whole; anything larger is no catalogue of books.
constexpr qint64 sizeCap = 256LL * 1024 * 1024;
// Columns further right are never a catalogue's IDs or titles.
constexpr int columnCap = 1024;
constexpr qint64 copySize = 64 * 1024;
// How long a copy waits for input before it asks again whether to stop.
constexpr int pollMilliseconds = 100;

// Some bytes of fd, 0 at its end, -1 with errno set. A signal interrupts
// poll(2) or read(2) and is then asked about; one that comes just before
// either is asked about once the wait is up.
qint64 readSome(int fd, char *buffer, qint64 size, const ReadProgress &progress, bool &stopped)
{
    for (;;) {
        if (progress.stopped()) {
            stopped = true;
            return -1;
        }
        pollfd wait{fd, POLLIN, 0};
        // Waiting here first matters for a pipe opened without blocking: while nobody has it open
        // for writing, read(2) would return 0 at once and pass for the end of the input. A
        // time-out or a signal leads back to the question above.
        const int ready = ::poll(&wait, 1, pollMilliseconds);
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready <= 0)
            continue;
        const ssize_t count = ::read(fd, buffer, size_t(size));
        if (count >= 0)
            return count;
        // EAGAIN can come from a descriptor opened with O_NONBLOCK, as open() does for a named
        // pipe; it only means to wait again.
        if (errno != EINTR && errno != EAGAIN)
            return -1;
    }
}

bool isFifo(const QString &path)
{
    struct stat status
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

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
bool CatalogueReader::open(const QString &path)
{
    m_name = nameOf(path);
    // What an earlier file left must go: its encoding would otherwise be used to decode the new
    // one, and its warnings would keep new ones from being added.
    m_copy.reset();
    m_encoding.reset();
    m_warnings.clear();
    const bool standardInput = path == u"-";
    QFile file(path);
    if (!standardInput && isFifo(path)) {
        // Opened without waiting for a writer, which open(2) would do deaf
        // to a stop; the copy waits for its input in poll(2).
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            m_error = qt_error_string(errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
    } else if (!(standardInput ? file.open(stdin, QIODevice::ReadOnly)
                               : file.open(QIODevice::ReadOnly))) {
        m_error = file.errorString();
        return false;
    }
    // A regular file is only noted by its path, as readRows() opens it anew for each pass.
    // Standard input is copied even when it is redirected from a file; isSequential() also catches
    // devices that are no named pipe.
    if (!standardInput && !file.isSequential()) {
        m_path = path;
        return true;
    }
    // Held in a member because the temporary file is removed with its object, and readRows() opens
    // it by name later.
    m_copy = std::make_unique<QTemporaryFile>();
    if (!spool(file, *m_copy, m_error, m_progress))
        return false;
    m_path = m_copy->fileName();
    return true;
}

bool CatalogueReader::spool(QFileDevice &from, QTemporaryFile &copy, QString &error,
                            const ReadProgress &progress)
{
    if (!copy.open()) {
        error = QStringLiteral("cannot make a temporary file to read it from: %1")
                    .arg(copy.errorString());
        return false;
    }
    QByteArray buffer(copySize, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        bool stopped = false;
        const qint64 count =
            readSome(from.handle(), buffer.data(), buffer.size(), progress, stopped);
        if (count < 0) {
            error = stopped ? ReadProgress::stoppedMessage() : qt_error_string(errno);
            return false;
        }
        if (count == 0)
            break;
        copied += count;
        // A pipe has no size to ask for beforehand, so the bytes are counted as they come, before
        // the write: 268435456 pass, one more fails, and the copy never outgrows the cap.
        if (copied > sizeCap) {
            error = tooLargeMessage();
            return false;
        }
        if (copy.write(buffer.constData(), count) != count) {
            error = QStringLiteral("cannot write the temporary file it is read from: %1")
                        .arg(copy.errorString());
            return false;
        }
        progress.tell(copied, 0);
    }
    // Bytes still in the buffer of copy would be missing for a reader that opens the file by its
    // name, as readRows() does.
    if (!copy.flush() || !copy.seek(0)) {
        error = QStringLiteral("cannot write the temporary file it is read from: %1")
                    .arg(copy.errorString());
        return false;
    }
    return true;
}

bool CatalogueReader::readRows(const RowHandler &handle)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    if (file.size() > sizeCap) {
        m_error = tooLargeMessage();
        return false;
    }
    // peek() leaves the position at the start, so whichever branch follows still gets the bytes
    // looked at here.
    const FileFormat format = FileFormat::of(file.peek(FileFormat::headSize));
    switch (format.kind()) {
    case FileFormat::Utf8:
    case FileFormat::Utf16LE:
    case FileFormat::Utf16BE:
        return readText(file, format, handle);
    case FileFormat::Zip:
    case FileFormat::XmlSpreadsheet:
        return readSpreadsheet(QFile::encodeName(m_path), columnCap, handle, m_error,
                               Merges::Spread, m_progress);
    case FileFormat::Ole2: {
        Ole2Sniffer sniffer;
        QByteArray piece;
        do {
            if (!readPiece(file, piece))
                return false;
            sniffer.feed(piece);
        } while (!piece.isEmpty());
        m_error = sniffer.message();
        return false;
    }
    case FileFormat::NotText:
        break;
    }
    m_error = FileFormat::notTextMessage();
    return false;
}

// Empty at the end of the file; false, with the error set, when it cannot be
// read.
bool CatalogueReader::readPiece(QFile &file, QByteArray &piece)
{
    if (m_progress.stopped()) {
        m_error = ReadProgress::stoppedMessage();
        return false;
    }
    piece = file.read(copySize);
    m_progress.tell(file.pos(), file.size());
    // read() gives an empty array both at the end and on failure, so the file's error state
    // decides which it was.
    if (file.error() == QFileDevice::NoError)
        return true;
    m_error = file.errorString();
    return false;
}

bool CatalogueReader::readText(QFile &file, const FileFormat &format, const RowHandler &handle)
{
    if (!file.seek(format.bomLength())) {
        m_error = file.errorString();
        return false;
    }
    // 8-bit text is read twice on the first pass, once to tell the encoding and once to decode;
    // later passes find m_encoding set and go straight to decoding.
    if (format.kind() == FileFormat::Utf8 && !m_encoding && !tellEncoding(file, format))
        return false;
    return decodeRows(file, format, handle);
}

// 8-bit text is told from all of it before any of it is decoded.
bool CatalogueReader::tellEncoding(QFile &file, const FileFormat &format)
{
    TextEncoding encoding(format.bomLength() > 0);
    QByteArray piece;
    do {
        if (!readPiece(file, piece))
            return false;
        encoding.feed(piece);
    } while (!piece.isEmpty());
    encoding.finish();
    // Stored only once the whole text has been seen, so a pass that was stopped or failed leaves
    // it unset and the next one starts the test afresh.
    m_encoding = encoding;
    return true;
}

// A record is numbered by the line it starts on, so a place in a report is
// what --rows takes; so is a stray byte's, in the record it stands in.
bool CatalogueReader::decodeRows(QFile &file, const FileFormat &format, const RowHandler &handle)
{
    const qint64 start = format.bomLength();
    if (!file.seek(start)) {
        m_error = file.errorString();
        return false;
    }
    // An earlier complete pass has already left its warning, so a repeat adds none.
    const bool warn = m_encoding && m_encoding->isMixed() && m_warnings.isEmpty();
    const QList<qint64> strays = warn ? m_encoding->strayLines() : QList<qint64>();
    QList<qint64> strayNumbers;
    qint64 lastStart = 0;
    DelimitedReader reader([&](const DelimitedReader::Record &record) {
        while (strayNumbers.size() < strays.size() && strays.at(strayNumbers.size()) < record.line)
            strayNumbers += lastStart > 0 ? lastStart : strays.at(strayNumbers.size());
        lastStart = record.line;
        handle(QString(), CatalogueRow{int(record.line), record.fields});
    });
    // The decoder keeps half a character between calls, so UTF-16 pieces may be cut anywhere and
    // need no pending bytes.
    QStringDecoder utf16(format.kind() == FileFormat::Utf16BE ? QStringDecoder::Utf16BE
                                                              : QStringDecoder::Utf16LE);
    QByteArray pending; // the start of a character the next piece ends
    QByteArray piece;
    do {
        if (!readPiece(file, piece))
            return false;
        if (format.kind() != FileFormat::Utf8) {
            reader.feed(QString(utf16.decode(piece)));
            // In a do-while loop this goes on to the condition, so the empty piece still ends the
            // loop.
            continue;
        }
        pending += piece;
        // A euro sign, E2 82 AC in UTF-8, cut after two bytes stays in pending until AC comes with
        // the next piece. Once the file has ended nothing can complete it, so the rest is decoded
        // as it stands.
        const qsizetype whole =
            piece.isEmpty() ? pending.size() : TextEncoding::wholeCharacters(pending);
        reader.feed(m_encoding->decoded(QByteArrayView(pending).first(whole)));
        pending.remove(0, whole);
    } while (!piece.isEmpty());
    reader.finish();
    // Strays in the last record have no later record to place them. This comes after finish(),
    // which can still hand over a record and move lastStart.
    while (strayNumbers.size() < strays.size())
        strayNumbers += lastStart > 0 ? lastStart : strays.at(strayNumbers.size());
    if (warn)
        warnOfMixedEncodings(strayNumbers);
    return true;
}

void CatalogueReader::warnOfMixedEncodings(const QList<qint64> &strayNumbers)
{
    const CatalogueTable table{m_name, {}, {}};
    QStringList places;
    for (const qint64 number : strayNumbers)
        places += table.reference(CatalogueRow{int(number), {}}, 0);
    m_warnings += ShownText::of(m_name) + QStringLiteral(": ") + m_encoding->mixedWarning(places);
}

// 8-bit text is told from all of it before any of it is decoded.
bool CatalogueReader::decodeText(const QByteArray &bytes, QString &text, QString &error)
{
    const FileFormat format = FileFormat::of(bytes);
    const QByteArrayView body = QByteArrayView(bytes).sliced(format.bomLength());
    switch (format.kind()) {
    case FileFormat::Utf8: {
        TextEncoding encoding(format.bomLength() > 0);
        encoding.feed(body);
        encoding.finish();
        text = encoding.decoded(body);
        return true;
    }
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
    case FileFormat::XmlSpreadsheet:
    case FileFormat::NotText:
        break;
    }
    error = FileFormat::notTextMessage();
    return false;
}

bool CatalogueReader::readSpreadsheet(const QByteArray &path, int columnCap,
                                      const RowHandler &handle, QString &error, Merges merges,
                                      const ReadProgress &progress)
{
    SpreadsheetReader reader;
    reader.setProgress(SpreadsheetProgress{progress.stop, progress.report});
    // A stop is said in the catalogue's words.
    const auto errorOf = [&reader] {
        return reader.error() == SpreadsheetProgress::stoppedError
                   ? ReadProgress::stoppedMessage()
                   : QString::fromUtf8(reader.error());
    };
    if (!reader.open(path)) {
        error = errorOf();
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
            // Skipping adds no entry: the padding fills the gap if a later cell follows, otherwise
            // the row ends sooner and CatalogueRow::cell() gives an empty string there.
            if (cell.mergedFromAbove && merges == Merges::AsWritten)
                continue;
            // Keeps list index and column equal: with cells in columns 0 and 3, two empty strings
            // go in before the second, which lands at index 3. This needs the cells in ascending
            // column order.
            while (catalogueRow.cells.size() < cell.column)
                catalogueRow.cells += QString();
            catalogueRow.cells += cell.text;
            if (cell.formulaWithoutValue)
                catalogueRow.formulas += cell.column;
        }
        handle(row.sheet, catalogueRow);
    });
    if (!read)
        error = errorOf();
    return read;
}
