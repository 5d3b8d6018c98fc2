/*
 * Turns the command line into a mode and, in the checking modes, passes text from arguments,
 * standard input or files to a BookIdChecker and reports what it finds. The constructor only
 * parses; run() does the work and gives the exit status. A scanned file is sent by its content to
 * a text path or a spreadsheet path, and both hand their words, with the place of each, to
 * reportFound(). Along the way m_anyBad and m_anyUnreadable gather the outcome, which runMode()
 * turns into the status at the end. Reports collect in m_output and are written in large blocks.
 */
#include "rv61check/checkcommand.h"

#include "catalogue/cataloguereader.h"
#include "catalogue/fileformat.h"
#include "catalogue/ole2sniffer.h"
#include "catalogue/textencoding.h"
#include "checker/checkreport.h"
#include "checker/idtokenscanner.h"
#include "checker/lineends.h"
#include "checker/showntext.h"
#include "rv61check/exhaustivecount.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

constexpr int exitGood = 0;
constexpr int exitBad = 1;
// Also the status when a file or standard input cannot be read, not only for a wrong command line.
constexpr int exitUsage = 2;

// A line of standard input longer than this cannot be an ID, blanks and all;
// only this much of it is kept.
constexpr qsizetype lineCap = 1024;
// Of a text too long to be an ID, only this much is shown.
constexpr qsizetype shownCap = 40;
constexpr qsizetype readSize = 64 * 1024;
// Reports are gathered and written this many bytes at a time.
constexpr qsizetype outputSize = 64 * 1024;

const char *const program = "rv61-check";

// Copies the text at once, as strerror() may reuse its buffer on a later call. Callers pass errno
// straight after the call that failed, before another one can change it.
QByteArray errorText(int error)
{
    return QByteArray(std::strerror(error));
}

} // namespace

CheckCommand::CheckCommand(int argc, char *argv[])
{
    parse(argc, argv);
}

QByteArray CheckCommand::usage()
{
    return R"(Usage: rv61-check [-q] [ID]...
       rv61-check [-q] [--duplicates] --scan FILE...
       rv61-check --exhaustive-count
       rv61-check --help | --version
Checks book IDs: says whether each is good and decodes it, or says exactly
what is wrong and lists the valid IDs that one mistyped character or one swap
of neighbouring characters would have turned into it.

With IDs as arguments, checks those; with none, reads standard input, one ID
per line (blank lines are skipped). An ID is written with the dash (Tf-12929a)
or without it (Tf12929a); blanks around it are ignored. An en dash, minus sign
or non-breaking hyphen pasted in the dash's place is named as such, and the ID
it stands for is checked and, when good, suggested.

  --scan FILE...      check every word shaped like an ID in the files ('-' is
                      standard input): 8 letters and digits, or 9 with a dash
                      (or a pasted dash) as the third, with a letter among the
                      first two and at least three digits among the last six;
                      each report starts with FILE:LINE:. A word of 8 that is
                      not a good ID is reported only when it has a suggestion,
                      so words such as abc12345 in prose are passed over
                      Files are told by their content, not their name:
                      UTF-16LE or UTF-16BE with a byte order mark, and text
                      without one that has a NUL in every other byte, are
                      read as UTF-16, lines counted in the text (a CR, an
                      LF and a CR LF each end one); UTF-8 with
                      a byte order mark as UTF-8; other text as the whole
                      file tells: UTF-8 when it holds a UTF-8 character of
                      several bytes and fewer bytes that are not UTF-8 than
                      such characters, else Windows-1252 (where byte 0x96
                      is the en dash). A file that holds both is named on
                      standard error, with the lines of what does not fit,
                      and read all the same. Anything else (other NULs,
                      a PDF, a zip that is no spreadsheet, an old .xls or
                      an encrypted .xlsx) is named on standard error with
                      exit status 2. A file read with no ID-shaped word in
                      it is named too.
                      Spreadsheets are read directly: a zip with
                      xl/workbook.xml as .xlsx, one whose mimetype is an
                      OpenDocument spreadsheet's as .ods, and flat XML
                      (.fods, Excel 2003 XML); every cell's text of every
                      sheet, each report starting with FILE:SHEET!CELL:
                      ('My Books'!A12 for a name with blanks); a row counts
                      as a line. A formula saved without its result is
                      reported as such
  --duplicates        with --scan: report each good ID that stands on more
                      than one line or row of the files (with or without its
                      dash it is the same ID) once, with every FILE:LINE (or
                      cell) where it stands
  -q, --quiet         report only the bad IDs and the duplicates
  --exhaustive-count  count, over every valid ID, how many single mistyped
                      characters and swaps of neighbours are caught, and the
                      most suggestions any one of them gets; takes minutes
  -h, --help          show this help
  --version           show the version
  --                  take every later argument as an ID, even one starting
                      with '-'

Each report is one line:
  ID: good: century 20, year 12 (2012), September, day 29, serial a
  ID: bad: WHAT IS WRONG[; WHAT ELSE IS WRONG]...
  ID: did you mean: VALID-ID...
  ID: duplicate: FILE:LINE FILE:LINE...
Suggestions come most likely first: swapped neighbours, then look-alike
characters (0 O o D Q, 1 l I i J j 7, 2 Z z, 5 S s, 6 b G, 8 B, 9 g q,
u v U V, c e C, h n, and k p w x y with their capitals), then any other
character; each group from left to right. Text read is shown as it is where
it is UTF-8; bytes that are not UTF-8, NUL and the other control characters,
characters that cannot be seen (zero-width spaces and joiners, the soft
hyphen, marks of the direction of text), and the backslash, are shown as
\xHH; an ID that holds one of those is bad. Positions count characters, not
bytes.

Exit status: 0 if every ID is good, 1 if any is bad or is a duplicate (or a
spreadsheet holds a formula without a stored value), 2 for a usage error or a
file that cannot be read or is not text.
)";
}

// Reads the whole line before it picks a mode, so options may stand before, between or after the
// operands. An error is only stored in m_usageError; runMode() prints it and ignores the mode.
void CheckCommand::parse(int argc, char *argv[])
{
    bool optionsEnded = false;
    bool exhaustive = false;
    bool scan = false;
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // A lone "-" is an operand, since --scan takes it as standard input. After "--" everything
        // is an operand, so "-- -x" checks the text "-x", and with --scan the later arguments are
        // file names.
        if (optionsEnded || !argument.startsWith('-') || argument == "-") {
            m_operands += argument;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--duplicates") {
            m_findDuplicates = true;
        } else if (argument == "-q" || argument == "--quiet") {
            m_quiet = true;
        } else if (argument == "--scan") {
            scan = true;
        } else if (argument == "--exhaustive-count") {
            exhaustive = true;
        } else if (m_usageError.isEmpty()) {
            // Only the first unknown option is kept. It is passed through ShownText because it may
            // hold any bytes and ends up on the terminal.
            m_usageError = "unknown option '" + ShownText::of(argument) + "'";
        }
    }
    // An unknown option wins even over --help. Below, the order of the branches decides between
    // modes asked for together: "--version --help" shows the help, and --duplicates without --scan
    // is refused before --exhaustive-count is looked at.
    if (!m_usageError.isEmpty())
        return;
    if (help) {
        m_mode = Mode::Help;
    } else if (version) {
        m_mode = Mode::Version;
    } else if (m_findDuplicates && !scan) {
        m_usageError = "--duplicates works only with --scan";
    } else if (exhaustive) {
        m_mode = Mode::ExhaustiveCount;
        // Tested before the --scan branch, so giving both options is an error here instead of one
        // silently winning.
        if (scan || !m_operands.isEmpty())
            m_usageError = "--exhaustive-count takes no IDs, files or --scan";
    } else if (scan) {
        m_mode = Mode::Scan;
        if (m_operands.isEmpty())
            m_usageError = "--scan needs at least one file";
    }
}

int CheckCommand::run()
{
    // A flush comes only after a report has taken the buffer to outputSize or past it, so the
    // extra 1024 bytes leave room for that last report without a new allocation.
    m_output.reserve(outputSize + 1024);
    const int status = runMode();
    // Writes what is left below the flushing threshold; without it a short run would print
    // nothing.
    flushOutput();
    return status;
}

int CheckCommand::runMode()
{
    if (!m_usageError.isEmpty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program,
                     m_usageError.constData(), program);
        return exitUsage;
    }
    switch (m_mode) {
    case Mode::Help:
        write(usage());
        return exitGood;
    case Mode::ExhaustiveCount: {
        // hardware_concurrency() may return 0 when the number is not known, hence the lower bound
        // of one thread.
        ExhaustiveCount count(int(std::max(1u, std::thread::hardware_concurrency())));
        count.run();
        write(count.report());
        return exitGood;
    }
    case Mode::Version:
        write(QByteArray(program) + " " RV61_VERSION "\n");
        return exitGood;
    case Mode::Scan:
        scanFiles();
        // Has to wait until the last file is scanned, as an ID may stand again in a later file.
        // Without --duplicates nothing was added to m_duplicates, so this prints nothing.
        reportDuplicates();
        break;
    case Mode::CheckIds:
        if (m_operands.isEmpty())
            checkStandardInput();
        else
            checkArguments();
        break;
    }
    // An unreadable file outranks a bad ID: when both occurred the status is 2, since the check
    // was not complete. The remaining files are still scanned and reported before this point.
    if (m_anyUnreadable)
        return exitUsage;
    return m_anyBad ? exitBad : exitGood;
}

BookIdChecker &CheckCommand::checker()
{
    // Built at the first use and then kept, so --help, --version and usage errors do not pay for
    // it.
    if (!m_checker)
        m_checker = std::make_unique<BookIdChecker>();
    return *m_checker;
}

void CheckCommand::checkArguments()
{
    for (const QByteArray &argument : std::as_const(m_operands))
        report({}, argument);
}

// Reads blocks and cuts them into lines itself, so a line may be spread over several blocks. line
// holds the start of the current line, at most lineCap + 1 bytes, while lineLength counts its full
// length; memory thus stays bounded however long a line is.
void CheckCommand::checkStandardInput()
{
    QByteArray line;
    qint64 lineLength = 0;
    const auto endLine = [&] {
        // Decided by the counted length, not by line.size(), which stops growing just past the
        // cap. Lines that are blank after trimming are dropped, so an empty stretch between two
        // neighbouring line breaks gives no report.
        if (lineLength > lineCap)
            reportTooLong(line, lineLength);
        else if (!BookIdChecker::trimmed(line).isEmpty())
            report({}, line);
        line.clear();
        lineLength = 0;
    };
    std::vector<char> buffer(readSize);
    size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0) {
        QByteArrayView rest(buffer.data(), qsizetype(count));
        while (!rest.isEmpty()) {
            const auto breakAt = std::find_if(rest.cbegin(), rest.cend(), LineEnds::isBreak<char>);
            const qsizetype lineBreak = breakAt == rest.cend() ? -1 : breakAt - rest.cbegin();
            const QByteArrayView part = lineBreak < 0 ? rest : rest.first(lineBreak);
            if (line.size() <= lineCap)
                line += part.first(std::min(part.size(), lineCap + 1 - line.size()));
            // Counts bytes that were not kept too. A line of 100000 bytes comes as 65536 and then
            // 34464: the first part fills line to 1025 bytes, the second adds none, and lineLength
            // ends at 100000, which is the length reported.
            lineLength += part.size();
            if (lineBreak < 0)
                break;
            endLine();
            rest = rest.sliced(lineBreak + 1);
        }
    }
    if (std::ferror(stdin)) {
        std::fprintf(stderr, "%s: cannot read standard input: %s\n", program,
                     errorText(errno).constData());
        m_anyUnreadable = true;
    }
    // The last line may lack a line break. After a read error, too, what had arrived of the line
    // is still checked.
    if (lineLength > 0)
        endLine();
}

// Standard input, and a pipe given by name, are copied first, as a text is
// read twice and a spreadsheet from its end.
void CheckCommand::scanFiles()
{
    for (const QByteArray &name : std::as_const(m_operands)) {
        if (name == "-") {
            // There is no path for standard input, so only the name to show is passed on;
            // scanCopy() supplies the path of its copy.
            scanCopy(stdin, CatalogueReader::nameOf(QStringLiteral("-")).toUtf8());
            continue;
        }
        std::FILE *stream = std::fopen(name.constData(), "rb");
        if (!stream) {
            std::fprintf(stderr, "%s: cannot read %s: %s\n", program, name.constData(),
                         errorText(errno).constData());
            m_anyUnreadable = true;
            continue;
        }
        struct stat status
        {
        };
        // These kinds cannot be sought in, which tellEncoding() needs. If fstat() itself fails,
        // the stream is read directly.
        if (::fstat(::fileno(stream), &status) == 0 &&
            (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode)))
            scanCopy(stream, name);
        else
            scanStream(stream, name, name);
        std::fclose(stream);
    }
}

// Opening a QFile on a stream leaves the stream open when the QFile goes, so closing it stays the
// caller's task. The temporary file is removed when copy goes out of scope, so the whole scan has
// to happen inside this method.
void CheckCommand::scanCopy(std::FILE *stream, const QByteArray &name)
{
    QFile from;
    QTemporaryFile copy;
    QString error;
    if (!from.open(stream, QIODevice::ReadOnly) || !CatalogueReader::spool(from, copy, error)) {
        // spool() fills error when the copying fails; when open() failed, error is still empty and
        // the reason is in the QFile.
        complain(name, error.isEmpty() ? from.errorString().toUtf8() : error.toUtf8());
        return;
    }
    const QByteArray path = QFile::encodeName(copy.fileName());
    std::FILE *copied = std::fopen(path.constData(), "rb");
    if (!copied) {
        complain(name, "cannot read the temporary file it is read from: " + errorText(errno));
        return;
    }
    // Reports carry the name the user gave, while a spreadsheet is opened again by the path of the
    // copy.
    scanStream(copied, name, path);
    std::fclose(copied);
}

// path: where a spreadsheet is read from.
void CheckCommand::scanStream(std::FILE *stream, const QByteArray &name, const QByteArray &path)
{
    std::vector<char> buffer(readSize);
    // Appends to the first from bytes of the buffer and returns both together. With 0 it
    // overwrites the buffer, so an earlier piece must not be used after the next read.
    const auto read = [&](qsizetype from) {
        const size_t count =
            std::fread(buffer.data() + from, 1, buffer.size() - size_t(from), stream);
        return QByteArrayView(buffer.data(), from + qsizetype(count));
    };
    QByteArrayView piece = read(0);
    while (!piece.isEmpty() && piece.size() < FileFormat::headSize && !std::feof(stream) &&
           !std::ferror(stream))
        piece = read(piece.size());
    const FileFormat format = FileFormat::of(piece);
    switch (format.kind()) {
    case FileFormat::Zip:
    case FileFormat::XmlSpreadsheet:
        // The spreadsheet reader opens the path for itself; this stream served only to tell the
        // format, and the caller closes it.
        scanSpreadsheet(path, name);
        return;
    case FileFormat::NotText:
        complain(name, FileFormat::notTextMessage().toUtf8());
        return;
    case FileFormat::Ole2:
        // The head has already left the stream, so it is passed along with it; together they give
        // the file from its start.
        complain(name, ole2Message(piece, stream));
        return;
    case FileFormat::Utf8:
    case FileFormat::Utf16LE:
    case FileFormat::Utf16BE:
        break;
    }
    // One Place serves the whole file and only its line changes. Its cell stays empty, which makes
    // it shown as FILE:LINE.
    DuplicateFinder::Place place{name, 0, {}, {}};
    IdTokenScanner scanner([&](qint64 line, QByteArrayView word) {
        place.line = line;
        reportFound(place, word);
    });
    // Kept for the whole file because the decoder remembers a character split between two pieces
    // and completes it with the next one.
    std::optional<QStringDecoder> decoder;
    if (format.kind() != FileFormat::Utf8) {
        decoder.emplace(format.kind() == FileFormat::Utf16LE ? QStringDecoder::Utf16LE
                                                             : QStringDecoder::Utf16BE);
    }
    // 8-bit text is told from the whole file only once a byte that is not
    // ASCII comes: what came before reads alike in either encoding, and a
    // file of ASCII alone is read once.
    std::optional<TextEncoding> encoding;
    // The file offset of the first byte of piece, which tellEncoding() needs to bring the stream
    // back. With a mark of 3 bytes the first piece starts at 3 and holds 65533 bytes, so the next
    // one starts at 65536.
    qint64 pieceStart = format.bomLength();
    piece = piece.sliced(format.bomLength());
    while (!piece.isEmpty()) {
        const bool ascii = ShownText::isAscii(piece);
        if (!decoder && !encoding && !ascii) {
            encoding.emplace(format.bomLength() > 0);
            if (!tellEncoding(*encoding, format.bomLength(), pieceStart, stream, name))
                return;
            // The counting pass moved the stream away and back to pieceStart, so the same bytes
            // are read again. ascii stays false, which still holds as the piece begins at the same
            // byte.
            piece = read(0);
        }
        if (decoder)
            scanner.feed(QString(decoder->decode(piece)).toUtf8());
        else if (encoding && encoding->kind() == TextEncoding::Kind::Windows1252)
            scanner.feed(encoding->decoded(piece).toUtf8());
        else
            scanner.feed(piece, ascii);
        // Must use the size of the raw piece, not of the decoded text, as it is an offset in the
        // file.
        pieceStart += piece.size();
        piece = read(0);
    }
    // A failed read ends the loop just as the end of the file does; only ferror() tells them
    // apart. The words found before it have been reported already.
    if (std::ferror(stream)) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", program, name.constData(),
                     errorText(errno).constData());
        m_anyUnreadable = true;
    }
    scanner.finish();
    if (!scanner.foundAny())
        reportNoId(name);
}

// A pass over 8-bit text from its start (after a byte order mark) to its
// end that only counts; then the stream is back where the scan left it.
// False when it cannot be read.
bool CheckCommand::tellEncoding(TextEncoding &encoding, qint64 start, qint64 resumeAt,
                                std::FILE *stream, const QByteArray &name)
{
    std::vector<char> buffer(readSize);
    bool read = std::fseek(stream, long(start), SEEK_SET) == 0;
    while (read) {
        const size_t count = std::fread(buffer.data(), 1, buffer.size(), stream);
        if (count == 0)
            break;
        encoding.feed(QByteArrayView(buffer.data(), qsizetype(count)));
    }
    encoding.finish();
    // The seek back also clears the end-of-file state that the pass left on the stream; without
    // that the scan could not read on.
    if (!read || std::ferror(stream) || std::fseek(stream, long(resumeAt), SEEK_SET) != 0) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", program, name.constData(),
                     errorText(errno).constData());
        m_anyUnreadable = true;
        return false;
    }
    // Only a warning: neither flag is set, so a mixed file does not change the exit status.
    if (encoding.isMixed()) {
        QStringList places;
        for (const qint64 line : encoding.strayLines())
            places += QString::fromUtf8(name) + u':' + QString::number(line);
        flushOutput();
        std::fprintf(stderr, "%s: warning: %s: %s\n", program, name.constData(),
                     encoding.mixedWarning(places).toUtf8().constData());
    }
    return true;
}

// A note, not an error: the exit status stays as it is. The flush puts it after the reports that
// came before it.
void CheckCommand::reportNoId(const QByteArray &name)
{
    flushOutput();
    std::fprintf(stderr, "%s: %s: no ID-shaped word in it\n", program, name.constData());
}

void CheckCommand::scanSpreadsheet(const QByteArray &path, const QByteArray &name)
{
    DuplicateFinder::Place place{name, 0, {}, {}};
    // The scanner's own line number is ignored, as it counts lines within the cells' text; the row
    // number set below is the one to report.
    IdTokenScanner scanner([&](qint64, QByteArrayView word) { reportFound(place, word); });
    QString error;
    const bool read = CatalogueReader::readSpreadsheet(
        path, std::numeric_limits<int>::max(),
        [&](const QString &sheet, const CatalogueRow &row) {
            place.sheet = sheet.toUtf8();
            place.line = row.number;
            for (int column = 0; column < row.cells.size(); ++column) {
                // Asked before the test for an empty cell, as a formula without a stored value may
                // have no text and would be skipped unreported.
                if (row.isFormulaWithoutValue(column))
                    reportFormulaWithoutValue(name, sheet, row.number, column);
                if (row.cells.at(column).isEmpty())
                    continue;
                // A sheet's name is the file's text too.
                place.cell =
                    ShownText::of(CatalogueTable::cellName(sheet, row.number, column).toUtf8());
                scanner.feed(row.cells.at(column).toUtf8());
                // Ends the text at each cell, so that the end of one cell and the start of the
                // next are not read as one word.
                scanner.finish();
            }
        },
        error, CatalogueReader::Merges::AsWritten);
    // Rows handed over before a failure have been reported already; the complaint follows them and
    // makes the status 2.
    if (!read)
        complain(name, error.toUtf8());
    else if (!scanner.foundAny())
        reportNoId(name);
}

// The cell may hold an ID that cannot be read: it is named like a bad one.
void CheckCommand::reportFormulaWithoutValue(const QByteArray &name, const QString &sheet,
                                             int number, int column)
{
    // Written even with --quiet, like a bad ID, and makes the exit status 1.
    m_anyBad = true;
    write(name + ':' + ShownText::of(CatalogueTable::cellName(sheet, number, column).toUtf8()) +
          ": " + CatalogueRow::formulaWithoutValueMessage().toUtf8() + '\n');
}

// Feeds the head and then the rest of the stream to the sniffer, stopping early once encryption is
// found, as nothing later could change that answer. It has a buffer of its own, since head points
// into the caller's.
QByteArray CheckCommand::ole2Message(QByteArrayView head, std::FILE *stream)
{
    Ole2Sniffer sniffer;
    std::vector<char> buffer(readSize);
    for (QByteArrayView piece = head; !piece.isEmpty() && !sniffer.isEncrypted();) {
        sniffer.feed(piece);
        piece = QByteArrayView(buffer.data(),
                               qsizetype(std::fread(buffer.data(), 1, buffer.size(), stream)));
    }
    return sniffer.message().toUtf8();
}

void CheckCommand::complain(const QByteArray &name, const QByteArray &message)
{
    // Reports still in m_output go out first, so that on a terminal the message stands after the
    // findings that preceded it.
    flushOutput();
    std::fprintf(stderr, "%s: %s: %s\n", program, name.constData(), message.constData());
    m_anyUnreadable = true;
}

void CheckCommand::reportFound(const DuplicateFinder::Place &place, QByteArrayView word)
{
    // The quick way for good words, which skips the full check and its search for suggestions.
    // Duplicates are recorded even with --quiet; only the "good" line is left out.
    if (const std::optional<BookIdFields> fields = checker().goodFields(word)) {
        if (!m_quiet) {
            appendPlace(place);
            m_output.append(word);
            m_output.append(": good: ");
            checker().appendDecoded(m_output, *fields);
            m_output.append('\n');
            flushIfFull();
        }
        if (m_findDuplicates)
            m_duplicates.add(CheckCharacterTable::indexOf(*fields), place);
        return;
    }
    // The size below is in bytes. A word with a plain dash has 9 and one with a pasted en dash 11,
    // as that takes three bytes in UTF-8, so both are reported even without a suggestion. A word
    // passed over does not set m_anyBad either.
    const BookIdChecker::Result result = checker().check(word);
    // Eight letters and digits are common in prose (abc12345, room1234); such
    // a word is taken for an ID only when one mistake away from one.
    if (word.size() == 8 && result.suggestions.isEmpty())
        return;
    reportResult(place.shown() + ": ", word, result);
}

// Appends the same text as place.shown() followed by ": ", but without building strings on the
// way. The two must stay alike, as bad words and duplicates are shown with shown().
void CheckCommand::appendPlace(const DuplicateFinder::Place &place)
{
    m_output.append(place.file);
    m_output.append(':');
    if (place.cell.isEmpty()) {
        // Room enough for any qint64, which takes at most 20 characters with its sign, so the
        // result of to_chars() needs no check.
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), place.line).ptr;
        m_output.append(digits, end - digits);
    } else {
        m_output.append(place.cell);
    }
    m_output.append(": ");
}

void CheckCommand::reportDuplicates()
{
    for (const DuplicateFinder::Duplicate &duplicate : m_duplicates.duplicates()) {
        m_anyBad = true;
        QByteArrayList places;
        for (const DuplicateFinder::Place &place : duplicate.places)
            places += place.shown();
        const BookIdChecker::IdText id =
            checker().textOf(CheckCharacterTable::fieldsAt(duplicate.id), true);
        write(id.view().toByteArray() + ": duplicate: " + places.join(' ') + '\n');
    }
}

void CheckCommand::report(const QByteArray &where, QByteArrayView text)
{
    const QByteArrayView id = BookIdChecker::trimmed(text);
    reportResult(where, id, checker().check(id));
}

void CheckCommand::reportResult(const QByteArray &where, QByteArrayView id,
                                const BookIdChecker::Result &result)
{
    const QByteArrayView start = ShownText::leading(id, shownCap);
    QByteArray key = ShownText::of(start);
    // Marks a text that was cut, so that its shown start is not taken for the whole ID.
    if (start.size() < id.size())
        key += "...";
    // An argument that is empty or only blanks would otherwise give a report starting with a bare
    // colon. Standard input skips such lines before they get here.
    if (id.isEmpty())
        key = "\"\"";
    const QByteArray lead = where + key;

    if (result.good) {
        if (!m_quiet)
            write(lead + ": good: " + checker().decoded(*result.fields) + '\n');
        return;
    }
    m_anyBad = true;
    for (const QByteArray &line : CheckReport::badLines(lead, result))
        write(line + '\n');
}

// start is only the part that was kept, so it is not given to the checker; the result is put
// together here from the full length. The dots are always added, as the line is longer than what
// is shown.
void CheckCommand::reportTooLong(QByteArrayView start, qint64 length)
{
    m_anyBad = true;
    const QByteArrayView shown = BookIdChecker::trimmed(start);
    BookIdChecker::Result tooLong;
    tooLong.problems.append({0, BookIdChecker::wrongLengthMessage(length, false)});
    const QByteArray lead = ShownText::of(ShownText::leading(shown, shownCap)) + "...";
    for (const QByteArray &line : CheckReport::badLines(lead, tooLong))
        write(line + '\n');
}

void CheckCommand::write(const QByteArray &line)
{
    m_output.append(line);
    flushIfFull();
}

void CheckCommand::flushIfFull()
{
    // Tested only after a whole report was appended, so a block never ends in the middle of one.
    if (m_output.size() >= outputSize)
        flushOutput();
}

void CheckCommand::flushOutput()
{
    std::fwrite(m_output.constData(), 1, size_t(m_output.size()), stdout);
    // Pushes the bytes through stdio's own buffer as well; otherwise messages on standard error
    // could still overtake them.
    std::fflush(stdout);
    m_output.resize(0); // keeps its room, unlike clear()
}
