/*
 * Tests a command-line program from outside, as a child process. Each row of run_data holds
 * arguments, standard input, files to lay out, and the exit status, output and error text to
 * expect; run plays one row in a fresh temporary folder and compares. The reports shared by many
 * rows are constants, and prefixed puts the file and line, or the sheet and cell, in front of
 * them. The rows hold the program to three statuses: 0 when nothing is wrong, 1 for a bad or
 * duplicate ID, and 2 for wrong usage or a file that cannot be read, even if bad IDs were found
 * too.
 */
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

// Runs the built rv61-check as a user would, with arguments, standard input
// and files, and reads what it writes and how it ends.
class Rv61CheckTest : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
};

namespace {

// The expected reports end with a line break, so that they can be joined with + and split again by
// prefixed.
const QByteArray goodWithDash =
    "Tf-12929a: good: century 20, year 12 (2012), September, day 29, serial a\n";
const QByteArray goodWithoutDash =
    "hf12101a: good: century 20, year 12 (2012), January, day 1, serial a\n";
// Serial b raises the check number of Tf-12929a by one, to 512082901, which leaves 41 modulo 47:
// U. Each suggestion mends one character: U fits the number as it is, while year 17, day 21 and
// serial a each bring the remainder back to 40, the T that was typed. The output is compared
// whole, so the order of suggestions counts too.
const QByteArray wrongCheck = "Tf-12929b: bad: the check character should be U, not T\n"
                              "Tf-12929b: did you mean: Uf-12929b Tf-17929b Tf-12921b Tf-12929a\n";
// Follows straight after a length, as in "has 2 characters", hence the semicolon at the start.
const QByteArray lengths =
    "; an ID has 9 characters (like Tf-12929a) or 8 without the dash (like Tf12929a)\n";
const QByteArray months = "1-9 for January to September, a-c for October to December\n";
// 10485760 bytes, the figure the report on this line must give.
const QByteArray tenMegabytes(10 * 1024 * 1024, 'x');

// The literal is split because a hex escape takes in every hex digit after it: \x93 would run on
// into 12929a.
const QByteArray pastedEnDash = "Tf\xE2\x80\x93"
                                "12929a";
// As reported: valid UTF-8 as itself.
const QByteArray shownEnDash = pastedEnDash;
// The dash takes three bytes, but the position given is that of the character, 3. These constants
// are built from one another and must stay in this order, as globals of one source file are
// initialised from top to bottom.
const QByteArray enDashMended =
    shownEnDash + ": bad: character 3 is an en dash (U+2013), not the plain dash '-'\n" +
    shownEnDash + ": did you mean: Tf-12929a\n";

// Text as a "Unicode" export writes it: UTF-16, with or without a byte order mark.
QByteArray utf16(const QByteArray &utf8, QStringConverter::Encoding encoding, bool withBom)
{
    QStringEncoder encoder(encoding, withBom ? QStringConverter::Flag::WriteBom
                                             : QStringConverter::Flag::Default);
    // encode() gives an object that does its work when turned into a QByteArray, here by the
    // return type. Kept in an auto variable it could outlast the temporary string.
    return encoder.encode(QString::fromUtf8(utf8));
}

// A spreadsheet LibreOffice made from the sources beside it.
QByteArray spreadsheet(const char *name)
{
    // RV61_SPREADSHEETS must be a string literal set by the build, as it is joined to "/" at
    // compile time. A file that cannot be opened gives empty bytes; the rows using it expect
    // reports, so they then fail.
    QFile file(QStringLiteral(RV61_SPREADSHEETS "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An OpenDocument spreadsheet of one sheet, named as given (XML text), with
// text in A1: made by Python's zipfile, as no spreadsheet program writes it.
QByteArray odsOfOneSheet(const QByteArray &sheetName, const QByteArray &text)
{
    // Both arguments go into the XML unescaped, which is what lets a caller pass a character
    // reference such as &#10; in the sheet name; they must therefore be well-formed XML text. The
    // archive is written through sys.stdout.buffer, as bytes, since text output would try to
    // encode it.
    const QString script = QStringLiteral(R"(import io, sys, zipfile
out = io.BytesIO()
with zipfile.ZipFile(out, "w") as z:
    z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
    z.writestr("content.xml", '<?xml version="1.0"?><office:document-content '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body>'
        '<office:spreadsheet><table:table table:name="' + sys.argv[1] + '"><table:table-row>'
        '<table:table-cell><text:p>' + sys.argv[2] + '</text:p></table:table-cell>'
        '</table:table-row></table:table></office:spreadsheet></office:body>'
        '</office:document-content>')
sys.stdout.buffer.write(out.getvalue())
)");
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"), script, QString::fromUtf8(sheetName), QString::fromUtf8(text)});
    // If python3 does not start or takes over a minute, the result is empty and the row that uses
    // it fails on its comparison.
    return python.waitForFinished(60000) ? python.readAllStandardOutput() : QByteArray();
}

// Puts the prefix before each line, not just the first: wrongCheck has two lines, and both must
// name the place. The empty piece that split() leaves after the last line break is dropped, so no
// bare prefix appears at the end.
QByteArray prefixed(const QByteArray &prefix, const QByteArray &lines)
{
    QByteArray out;
    for (const QByteArray &line : lines.split('\n')) {
        if (!line.isEmpty())
            out += prefix + line + '\n';
    }
    return out;
}

} // namespace

void Rv61CheckTest::run_data()
{
    // Each row must give its values in this order and with these types, and run fetches them by
    // these names.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("files"); // name, content, name, content, ...
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("outputComplete"); // otherwise only its start
    QTest::addColumn<QByteArray>("error");    // a part of it; empty when there must be none

    const QByteArrayList catalogue{"catalogue.csv", "id,title\nTf-12929a,First\nTf-12929b,Second\n",
                                   "notes.txt", "Bought 2012.\r\nShelved as hf12101a.\r\n"};

    QTest::newRow("good IDs as arguments")
        << QStringList{"Tf-12929a", "hf12101a"} << QByteArray() << QByteArrayList() << 0
        << goodWithDash + goodWithoutDash << true << QByteArray();
    QTest::newRow("a bad ID among good ones")
        << QStringList{"Tf-12929a", "Tf-12929b"} << QByteArray() << QByteArrayList() << 1
        << goodWithDash + wrongCheck << true << QByteArray();
    // The day digits of hf-12101a swapped. 512001000 leaves 14 modulo 47, the letter q; undoing
    // the swap, or century d, which takes off 200000000, brings the remainder back to 7, the h
    // that was typed. The swap is expected first among the suggestions.
    QTest::newRow("quiet reports only the bad")
        << QStringList{"-q", "Tf-12929a", "hf-12110a"} << QByteArray() << QByteArrayList() << 1
        << QByteArray("hf-12110a: bad: the check character should be q, not h\n"
                      "hf-12110a: did you mean: hf-12101a qf-12110a hd-12110a\n")
        << true << QByteArray();
    // One suggestion only, although twelve month codes could stand there: each month adds 10000,
    // which is 36 modulo 47, so no month but January agrees with the check character h.
    QTest::newRow("malformed month")
        << QStringList{"hf-12d01a"} << QByteArray() << QByteArrayList() << 1
        << "hf-12d01a: bad: character 6 'd' is not a month code: " + months +
               "hf-12d01a: did you mean: hf-12101a\n"
        << true << QByteArray();
    // After -- a word that starts with a dash is an ID to check, not an option.
    QTest::newRow("an ID starting with a dash after --")
        << QStringList{"--", "-f-12929a"} << QByteArray() << QByteArrayList() << 1
        << QByteArray("-f-12929a: bad: character 1 '-' is not a check character: those are the "
                      "letters a-z and A-Z except l, o, I, L and O\n"
                      "-f-12929a: did you mean: Tf-12929a\n")
        << true << QByteArray();
    // An empty argument is reported, with quotes to make it visible, whereas blank lines on
    // standard input are passed over, as a row below shows.
    QTest::newRow("empty argument")
        << QStringList{""} << QByteArray() << QByteArrayList() << 1
        << QByteArray("\"\": bad: empty: no ID\n") << true << QByteArray();
    // Only the start is compared, so the rest of the help text can change without touching this
    // row.
    QTest::newRow("help") << QStringList{"--help"} << QByteArray() << QByteArrayList() << 0
                          << QByteArray("Usage: rv61-check [-q] [ID]...\n") << false
                          << QByteArray();
    // No output is expected although a good ID comes first: the options must be checked before
    // anything is reported.
    QTest::newRow("unknown option")
        << QStringList{"Tf-12929a", "--frobnicate"} << QByteArray() << QByteArrayList() << 2
        << QByteArray() << true << QByteArray("rv61-check: unknown option '--frobnicate'\n");
    QTest::newRow("scan without files")
        << QStringList{"--scan"} << QByteArray() << QByteArrayList() << 2 << QByteArray() << true
        << QByteArray("--scan needs at least one file");
    QTest::newRow("count with an ID")
        << QStringList{"--exhaustive-count", "Tf-12929a"} << QByteArray() << QByteArrayList() << 2
        << QByteArray() << true << QByteArray("--exhaustive-count takes no IDs");

    QTest::newRow("version") << QStringList{"--version"} << QByteArray() << QByteArrayList() << 0
                             << QByteArray("rv61-check " RV61_VERSION "\n") << true << QByteArray();
    // --version wins over a bad ID given before it: no report, and status 0.
    QTest::newRow("version instead of checking")
        << QStringList{"Tf-12929b", "--version"} << QByteArray() << QByteArrayList() << 0
        << QByteArray("rv61-check " RV61_VERSION "\n") << true << QByteArray();
    QTest::newRow("duplicates without scan")
        << QStringList{"--duplicates", "Tf-12929a"} << QByteArray() << QByteArrayList() << 2
        << QByteArray() << true << QByteArray("--duplicates works only with --scan\n");
    QTest::newRow("en dash pasted in an argument")
        << QStringList{QString::fromUtf8(pastedEnDash)} << QByteArray() << QByteArrayList() << 1
        << enDashMended << true << QByteArray();
    // Two things are wrong: the dash, and day 92 for 29. The wrong dash does not use up the one
    // mistake that suggestions allow for, so a single suggestion mends both. The blank before the
    // ID is not part of it.
    QTest::newRow("minus sign pasted on standard input, with a swap")
        << QStringList()
        << QByteArray(" Tf\xE2\x88\x92"
                      "12992a\n")
        << QByteArrayList() << 1
        << QByteArray("Tf\xE2\x88\x92"
                      "12992a: bad: character 3 is a minus sign (U+2212), "
                      "not the plain dash '-'; day 92 is above 39: days run from 01 to 39\n"
                      "Tf\xE2\x88\x92"
                      "12992a: did you mean: Tf-12929a\n")
        << true << QByteArray();

    // Windows line end, blank line, tab, and a last line without a line break: two IDs come out
    // and nothing else.
    QTest::newRow("standard input, blanks around")
        << QStringList() << QByteArray(" Tf-12929a\r\n\n\thf12101a") << QByteArrayList() << 0
        << goodWithDash + goodWithoutDash << true << QByteArray();
    // A carriage return alone ends a line too.
    QTest::newRow("standard input, old Mac lines")
        << QStringList() << QByteArray("Tf-12929a\rhf12101a\r") << QByteArrayList() << 0
        << goodWithDash + goodWithoutDash << true << QByteArray();
    QTest::newRow("standard input, a bad ID")
        << QStringList() << QByteArray("Tf-12929b\n") << QByteArrayList() << 1 << wrongCheck << true
        << QByteArray();
    // The length, 13, must be given, as the constructor would otherwise stop at the NUL. The
    // literal is split after \0 because the digits 01 would be read as part of an octal escape.
    // Each invalid byte counts as one character, hence "has 2 characters".
    QTest::newRow("standard input, NUL and invalid UTF-8")
        << QStringList()
        << QByteArray("hf-12\0"
                      "01a\n\xff\xfe\n",
                      13)
        << QByteArrayList() << 1
        << "hf-12\\x0001a: bad: character 6 '\\x00' is not a month code: " + months +
               "hf-12\\x0001a: did you mean: hf-12101a\n"
               "\\xFF\\xFE: bad: has 2 characters" +
               lengths
        << true << QByteArray();
    // What a report shows of the text read: valid UTF-8 as itself; invalid
    // bytes, NUL and control characters as \xHH; positions in characters.
    QTest::newRow("escaping: an en dash")
        << QStringList{QString::fromUtf8(pastedEnDash)} << QByteArray() << QByteArrayList() << 1
        << QByteArray("Tf\xE2\x80\x93"
                      "12929a: bad: character 3 is an en dash (U+2013), not the plain dash '-'\n"
                      "Tf\xE2\x80\x93"
                      "12929a: did you mean: Tf-12929a\n")
        << true << QByteArray();
    // Eight characters but nine bytes, since the e acute takes two. A count of bytes would take
    // this for the full length.
    QTest::newRow("escaping: e acute, 8 characters")
        << QStringList{QStringLiteral("Tf-1292\u00e9")} << QByteArray() << QByteArrayList() << 1
        << QByteArray("Tf-1292\xC3\xA9: bad: has a dash but only 8 characters; with the dash an "
                      "ID has 9 (like Tf-12929a), without it 8 (like Tf12929a)\n")
        << true << QByteArray();
    // Nine characters in ten bytes, so the length is right and only the last character is wrong.
    // Of the 26 serial letters only a agrees with the check character T.
    QTest::newRow("escaping: e acute for the serial letter")
        << QStringList() << QByteArray("Tf-12929\xC3\xA9\n") << QByteArrayList() << 1
        << QByteArray("Tf-12929\xC3\xA9: bad: character 9 '\xC3\xA9' is not a serial letter: "
                      "a-z\nTf-12929\xC3\xA9: did you mean: Tf-12929a\n")
        << true << QByteArray();
    // NUL rows go through standard input, because a program argument cannot hold a NUL.
    QTest::newRow("escaping: NUL")
        << QStringList()
        << QByteArray("Tf-129\0"
                      "9a\n",
                      10)
        << QByteArrayList() << 1
        << QByteArray("Tf-129\\x009a: bad: character 7 '\\x00' is not a digit: the day has two "
                      "digits, 01 to 39\nTf-129\\x009a: did you mean: Tf-12929a\n")
        << true << QByteArray();
    // A lone 0x96 is not valid UTF-8, so it is shown as an escape, but it is still recognised as a
    // dash and counted as one character.
    QTest::newRow("escaping: byte 0x96")
        << QStringList()
        << QByteArray("Tf\x96"
                      "12929a\n")
        << QByteArrayList() << 1
        << QByteArray("Tf\\x9612929a: bad: character 3 is an en dash (byte 0x96 in "
                      "Windows-1252), not the plain dash '-'\n"
                      "Tf\\x9612929a: did you mean: Tf-12929a\n")
        << true << QByteArray();
    // Escape is valid UTF-8, yet it is not shown as itself: written raw, it could start a control
    // sequence in a terminal.
    QTest::newRow("escaping: a control character")
        << QStringList{QStringLiteral("hf-12\x1b"
                                      "01a")}
        << QByteArray() << QByteArrayList() << 1
        << "hf-12\\x1B01a: bad: character 6 '\\x1B' is not a month code: " + months +
               "hf-12\\x1B01a: did you mean: hf-12101a\n"
        << true << QByteArray();
    // A sheet's name is the file's text: XML lets a line break in by a
    // character reference, and C1 controls as they are.
    QTest::newRow("escaping: a sheet name with a line break and a C1 control")
        << QStringList{"--scan", "-q", "odd.ods"} << QByteArray()
        << QByteArrayList{"odd.ods", odsOfOneSheet("Books&#10;\xC2\x9B"
                                                   "2J",
                                                   "Tf-12929b")}
        << 1 << prefixed("odd.ods:'Books\\x0A\\xC2\\x9B2J'!A1: ", wrongCheck) << true
        << QByteArray();
    // The report shows only the first 40 characters of the long line and gives its length in
    // bytes. The ID on the next line must still be checked.
    QTest::newRow("standard input, a 10 MB line")
        << QStringList() << tenMegabytes + "\nTf-12929a\n"
        << QByteArrayList() << 1
        << QByteArray(40, 'x') + "...: bad: has 10485760 bytes" + lengths + goodWithDash << true
        << QByteArray();

    QTest::newRow("scan of a catalogue and notes")
        << QStringList{"--scan", "catalogue.csv", "notes.txt"} << QByteArray() << catalogue << 1
        << prefixed("catalogue.csv:2: ", goodWithDash) + prefixed("catalogue.csv:3: ", wrongCheck) +
               prefixed("notes.txt:2: ", goodWithoutDash)
        << true << QByteArray();
    QTest::newRow("scan, quiet") << QStringList{"--scan", "-q", "catalogue.csv"} << QByteArray()
                                 << catalogue << 1 << prefixed("catalogue.csv:3: ", wrongCheck)
                                 << true << QByteArray();
    // The name "-" stands for standard input, which reports call "(standard input)".
    QTest::newRow("scan of standard input")
        << QStringList{"--scan", "-"} << QByteArray("one\nsee Tf-12929a.\n") << QByteArrayList()
        << 0 << prefixed("(standard input):2: ", goodWithDash) << true << QByteArray();
    // The byte 01 in front keeps FF FE from being a UTF-16 byte order mark at the start. Both IDs
    // must be found, one after 10 MB without a break and one between invalid bytes, and nothing is
    // expected on standard error.
    QTest::newRow("scan of invalid UTF-8 and a 10 MB line")
        << QStringList{"--scan", "hostile.txt"} << QByteArray()
        << QByteArrayList{"hostile.txt", QByteArray("\x01\xff\xfe", 3) + tenMegabytes +
                                             " Tf-12929a\n\xc3\x28hf12101a\xff"}
        << 0
        << prefixed("hostile.txt:1: ", goodWithDash) + prefixed("hostile.txt:2: ", goodWithoutDash)
        << true << QByteArray();
    // "co-worker" has nine characters with a dash in third place and still does not count as
    // ID-shaped. That no ID was found is said on standard error even with -q, but the status stays
    // 0.
    QTest::newRow("scan of a file without IDs, quiet")
        << QStringList{"-q", "--scan", "plain.txt"} << QByteArray()
        << QByteArrayList{"plain.txt", "Nothing to see: 2012, co-worker, ISBN 0123456789.\n"} << 0
        << QByteArray() << true << QByteArray("rv61-check: plain.txt: no ID-shaped word in it\n");
    QTest::newRow("scan of an empty file")
        << QStringList{"--scan", "empty.csv"} << QByteArray() << QByteArrayList{"empty.csv", ""}
        << 0 << QByteArray() << true
        << QByteArray("rv61-check: empty.csv: no ID-shaped word in it\n");

    // Encodings, as spreadsheets and editors write a catalogue.
    const QByteArray catalogueText = "id\r\nTf-12929a,First\r\nTf-12929b,\xC3\x89t\xC3\xA9\r\n";
    // The same for all encodings below: how a file is encoded must change neither the line numbers
    // nor the text of the report.
    const QByteArray catalogueReport =
        prefixed("books.csv:2: ", goodWithDash) + prefixed("books.csv:3: ", wrongCheck);
    // The rows without a byte order mark leave only the content to tell the encoding and the byte
    // order by.
    const std::tuple<const char *, QByteArray> encodings[] = {
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + catalogueText},
        {"UTF-16LE with a byte order mark", utf16(catalogueText, QStringConverter::Utf16LE, true)},
        {"UTF-16BE with a byte order mark", utf16(catalogueText, QStringConverter::Utf16BE, true)},
        {"UTF-16LE without one", utf16(catalogueText, QStringConverter::Utf16LE, false)},
        {"UTF-16BE without one", utf16(catalogueText, QStringConverter::Utf16BE, false)},
    };
    for (const auto &[name, bytes] : encodings) {
        QTest::addRow("scan of %s", name)
            << QStringList{"--scan", "books.csv"} << QByteArray()
            << QByteArrayList{"books.csv", bytes} << 1 << catalogueReport << true << QByteArray();
    }
    // The dash lies 200002 bytes into the file, so it must be decoded correctly far beyond the
    // start.
    QTest::newRow("scan of UTF-16LE with a pasted dash, a long file")
        << QStringList{"--scan", "-q", "books.txt"} << QByteArray()
        << QByteArrayList{"books.txt", utf16(QByteArray(100000, 'x') + "\n" + pastedEnDash + "\n",
                                             QStringConverter::Utf16LE, true)}
        << 1 << prefixed("books.txt:2: ", enDashMended) << true << QByteArray();
    // Read as Windows-1252, its en dash is the character it stands for.
    QTest::newRow("scan of Windows-1252 with its en dash")
        << QStringList{"--scan", "-q", "excel.csv"} << QByteArray()
        << QByteArrayList{"excel.csv", "id;title\r\nTf\x96"
                                       "12929a;Caf\xE9\r\nhf12101a;Na\xEFve\r\n"}
        << 1 << prefixed("excel.csv:2: ", enDashMended) << true << QByteArray();
    // The encoding is the whole file's: a stray byte does not turn UTF-8
    // into Windows-1252, nor a UTF-8 character Windows-1252 into UTF-8, and
    // such a file is named with the lines that do not fit.
    QTest::newRow("scan of UTF-8 with a stray byte")
        << QStringList{"--scan", "-q", "books.csv"} << QByteArray()
        << QByteArrayList{"books.csv", "id,title\nTf-12929a,Les Mis\xC3\xA9rables\n"
                                       "hf12101a,\xC3\x89mile\nTf\x96"
                                       "12929a,Typo\n"}
        << 1
        << QByteArray("books.csv:4: Tf\\x9612929a: bad: character 3 is an en dash (byte 0x96 in "
                      "Windows-1252), not the plain dash '-'\n"
                      "books.csv:4: Tf\\x9612929a: did you mean: Tf-12929a\n")
        << true
        << QByteArray("rv61-check: warning: books.csv: mixed encodings: read as UTF-8, but 1 byte "
                      "is not UTF-8: books.csv:4\n");
    // Here 0x96, 0xE9 and 0xEF do not fit UTF-8, against one character that does, C3 A9. In the
    // row above it is the other way round: two UTF-8 characters and one stray byte.
    QTest::newRow("scan of Windows-1252 with a UTF-8 character")
        << QStringList{"--scan", "-q", "excel.csv"} << QByteArray()
        << QByteArrayList{"excel.csv", "id;title\r\nTf\x96"
                                       "12929a;Caf\xE9\r\nhf12101a;Na\xEFve \xC3\xA9\r\n"}
        << 1 << prefixed("excel.csv:2: ", enDashMended) << true
        << QByteArray(
               "rv61-check: warning: excel.csv: mixed encodings: read as Windows-1252, but 1 "
               "character is UTF-8: excel.csv:3\n");
    // Standard input has no file name to go by, and its encoding must be recognised just the same.
    QTest::newRow("scan of Windows-1252 on standard input")
        << QStringList{"--scan", "-q", "-"}
        << QByteArray("Caf\xE9\nTf\x96"
                      "12929a\n")
        << QByteArrayList() << 1 << prefixed("(standard input):2: ", enDashMended) << true
        << QByteArray();

    // Spreadsheets, each read by its content whatever its name.
    for (const char *name : {"library.ods", "library.xlsx"}) {
        // Both formats must give the same report. A sheet name with a space is put in quotes. A3
        // and B3 hold the same ID, without and with the dash, but are not listed as duplicates:
        // they are in one row, as with an ID named twice on one line of text.
        const QByteArray file(name);
        QTest::addRow("scan of %s: every sheet, cells named", name)
            << QStringList{"--scan", "--duplicates", file} << QByteArray()
            << QByteArrayList{file, spreadsheet(name)} << 1
            << prefixed(file + ":Books!A2: ", goodWithDash) +
                   prefixed(file + ":Books!A3: ", goodWithoutDash) + file +
                   ":Books!B3: hf-12101a: good: century 20, year 12 (2012), January, day 1, "
                   "serial a\n" +
                   prefixed(file + ":Books!B4: ", wrongCheck) +
                   prefixed(file + ":'My Books'!B1: ", goodWithDash) +
                   "Tf-12929a: duplicate: " + file + ":Books!A2 " + file + ":'My Books'!B1\n"
            << true << QByteArray();
    }
    // An .xlsx file named .csv and an .ods file named .dat. With -q the good IDs are not reported,
    // yet they still count towards duplicates, whose places are listed in the order the files were
    // given.
    QTest::newRow("scan of spreadsheets under other names, quiet, duplicates across files")
        << QStringList{"-q", "--duplicates", "--scan", "books.csv", "export.dat"} << QByteArray()
        << QByteArrayList{"books.csv", spreadsheet("catalogue.xlsx"), "export.dat",
                          spreadsheet("library.ods")}
        << 1
        << prefixed("books.csv:catalogue!A3: ", wrongCheck) +
               prefixed("export.dat:Books!B4: ", wrongCheck) +
               "Tf-12929a: duplicate: books.csv:catalogue!A2 export.dat:Books!A2 "
               "export.dat:'My Books'!B1\n"
        << true << QByteArray();
    QTest::newRow("scan of a spreadsheet on standard input")
        << QStringList{"--scan", "-"} << spreadsheet("catalogue.ods") << QByteArrayList() << 1
        << prefixed("(standard input):catalogue!A2: ", goodWithDash) +
               prefixed("(standard input):catalogue!A3: ", wrongCheck)
        << true << QByteArray();

    // Files that are no text: each is named, and the next file is still read.
    const QByteArray notText = "not a text file or a spreadsheet; save it as CSV or text\n";
    // Shared by both workbook rows below, which differ in the UTF-16 name that follows: "Workbook"
    // or "EncryptedPackage". The second name starts 200008 bytes in, so looking only at the
    // beginning of the file would not find it.
    const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Several rows hold a good ID that must not be reported, because the file as a whole is no
    // text. Lengths are given where the bytes contain NULs, and "ELF" stands apart because its E
    // would be read as part of the hex escape.
    const std::tuple<const char *, QByteArray, QByteArray> unreadable[] = {
        {"binary",
         QByteArray("\x7F"
                    "ELF\x02\x01\x01\0\0\0Tf-12929a\0",
                    20),
         notText},
        {"NULs here and there", "Tf-12929a," + QByteArray(3, '\0') + "x\n", notText},
        {"a PDF", "%PDF-1.7\nTf-12929a\n", notText},
        {"a zip of no spreadsheet", QByteArray("PK\x03\x04\x14\0\0\0", 8) + "Tf-12929a", notText},
        {"an old Excel workbook",
         ole2 + QByteArray(600, '\0') + utf16("Workbook", QStringConverter::Utf16LE, false),
         "an Excel 97-2003 workbook (.xls), a format this program does not read; save it as "
         ".xlsx, .ods or CSV\n"},
        {"an encrypted workbook",
         ole2 + QByteArray(200000, '\0') +
             utf16("EncryptedPackage", QStringConverter::Utf16LE, false),
         "password-protected: save it without a password\n"},
    };
    // The bad ID in notes.txt shows that scanning goes on after the unreadable file. Status 2 must
    // then win over the 1 that a bad ID alone would give.
    for (const auto &[name, bytes, message] : unreadable) {
        QTest::addRow("scan of %s", name)
            << QStringList{"--scan", "-q", "file", "notes.txt"} << QByteArray()
            << QByteArrayList{"file", bytes, "notes.txt", "Tf-12929b\n"} << 2
            << prefixed("notes.txt:1: ", wrongCheck) << true << "rv61-check: file: " + message;
    }
    // Another en dash joins the ID to the word before it, so the ID has to be found inside a
    // longer run of characters.
    QTest::newRow("scan of pasted dashes on a bookplate line")
        << QStringList{"--scan", "-q", "plate.txt"} << QByteArray()
        << QByteArrayList{"plate.txt", "Catalog ID: LMV318\xE2\x80\x93" + pastedEnDash + "\n"} << 1
        << prefixed("plate.txt:1: ", enDashMended) << true << QByteArray();
    // The first three words of 8 are passed over without a word. hf12110a is reported because
    // swapping its day digits back gives a valid ID. Its suggestions are written without the dash,
    // as it was.
    QTest::newRow("scan passes over words of 8 in prose unless one mistake from an ID")
        << QStringList{"--scan", "prose.txt"} << QByteArray()
        << QByteArrayList{"prose.txt",
                          "Room room1234, code abc12345, serial 4B7X9912; hf12101a and hf12110a.\n"}
        << 1
        << prefixed("prose.txt:1: ", goodWithoutDash +
                                         "hf12110a: bad: the check character should be q, not h\n"
                                         "hf12110a: did you mean: hf12101a qf12110a hd12110a\n")
        << true << QByteArray();
    // No suggestion line is expected: days 10, 20 and 30 leave other remainders than the 7 that h
    // stands for, and no swap helps. With the dash, a word is reported even so.
    QTest::newRow("scan checks every word of 9 with the dash")
        << QStringList{"--scan", "notes.txt"} << QByteArray()
        << QByteArrayList{"notes.txt", "Shelf hf-12140a\n"} << 1
        << QByteArray("notes.txt:1: hf-12140a: bad: day 40 is above 39: days run from 01 to 39\n")
        << true << QByteArray();
    // Tf-12929a and Tf12929a are the same ID, and the duplicate line names it with the dash.
    // Tf-12929b also occurs twice but is not listed, since only good IDs count as duplicates.
    QTest::newRow("duplicates across files, with and without the dash")
        << QStringList{"--scan", "--duplicates", "catalogue.csv", "notes.txt"} << QByteArray()
        << QByteArrayList{"catalogue.csv", "id\nTf-12929a\nhf12101a\nTf12929a\nTf-12929b\n",
                          "notes.txt", "Shelved as hf-12101a.\nTf-12929b again\n"}
        << 1
        << prefixed("catalogue.csv:2: ", goodWithDash) +
               prefixed("catalogue.csv:3: ", goodWithoutDash) +
               "catalogue.csv:4: Tf12929a: good: century 20, year 12 (2012), September, day 29, "
               "serial a\n" +
               prefixed("catalogue.csv:5: ", wrongCheck) +
               "notes.txt:1: hf-12101a: good: century 20, year 12 (2012), January, day 1, "
               "serial a\n" +
               prefixed("notes.txt:2: ", wrongCheck) +
               "Tf-12929a: duplicate: catalogue.csv:2 catalogue.csv:4\n"
               "hf-12101a: duplicate: catalogue.csv:3 notes.txt:1\n"
        << true << QByteArray();
    QTest::newRow("duplicates, quiet")
        << QStringList{"-q", "--duplicates", "--scan", "a.txt", "b.txt"} << QByteArray()
        << QByteArrayList{"a.txt", "x\nhf12101a\n", "b.txt", "\n\n\nhf-12101a hf12101a\n"} << 1
        << QByteArray("hf-12101a: duplicate: a.txt:2 b.txt:4\n") << true << QByteArray();
    QTest::newRow("duplicates: a line naming its ID twice is one book")
        << QStringList{"--scan", "-q", "--duplicates", "catalogue.csv"} << QByteArray()
        << QByteArrayList{"catalogue.csv",
                          "Tf-12929a,Catalog ID: LMV318-Tf-12929a\nhf12101a,hf-12101a\n"}
        << 0 << QByteArray() << true << QByteArray();
    // Status 2 is kept although the next file has only a good ID. The reason given is the system's
    // own wording.
    QTest::newRow("scan of a missing file goes on with the next")
        << QStringList{"--scan", "missing.txt", "notes.txt"} << QByteArray() << catalogue << 2
        << prefixed("notes.txt:2: ", goodWithoutDash) << true
        << QByteArray("rv61-check: cannot read missing.txt: No such file or directory\n");
    // The dot is the row's temporary folder, since the program is started in it.
    QTest::newRow("scan of a folder")
        << QStringList{"--scan", "."} << QByteArray() << QByteArrayList() << 2 << QByteArray()
        << true << QByteArray("rv61-check: cannot read .: Is a directory\n");
}

void Rv61CheckTest::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, files);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(bool, outputComplete);
    QFETCH(QByteArray, error);

    // A new folder for each row, removed with its files when the row ends, so no row sees
    // another's files.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (qsizetype i = 0; i + 1 < files.size(); i += 2) {
        // The file object ends with each pass of the loop, which closes the file and writes out
        // its data before the program starts.
        QFile file(folder.filePath(QString::fromUtf8(files[i])));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(files[i + 1]), files[i + 1].size());
    }

    QProcess process;
    // Lets the rows name files without a path, and the reports then show those bare names.
    process.setWorkingDirectory(folder.path());
    process.start(QStringLiteral(RV61_CHECK_PROGRAM), arguments);
    QVERIFY(process.waitForStarted());
    process.write(input);
    // Without this a program that reads standard input to its end would wait until the timeout.
    // The input is only queued here: waitForFinished sends it while it collects the output, so 10
    // MB cannot block both sides.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(120000));

    // Comes before the status is looked at, because an exit code means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray written = process.readAllStandardOutput();
    const QByteArray complaints = process.readAllStandardError();
    if (outputComplete)
        QCOMPARE(written, output);
    else
        QVERIFY2(written.startsWith(output), written.left(200).constData());
    // An empty error column is a demand for silence, so an unexpected warning fails the row.
    // Otherwise the text may stand anywhere in what was written.
    if (error.isEmpty())
        QCOMPARE(complaints, QByteArray());
    else
        QVERIFY2(complaints.contains(error), complaints.constData());
    // Checked last because a failed check ends the test: if the texts are wrong as well, they are
    // shown first and say more than a number.
    QCOMPARE(process.exitCode(), status);
}

QTEST_GUILESS_MAIN(Rv61CheckTest)
#include "tst_rv61check.moc"
