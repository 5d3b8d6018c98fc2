/*
 * Runs the two command-line programs, rv61-check and rv61-plates, as child processes on the same
 * catalogue and compares what they print and their exit codes. A test puts a file into one
 * temporary folder, from bytes in its table or from a committed fixture, or pipes it to standard
 * input; scan and dryRun then start the programs through run, which sorts the output lines into
 * reports, errors and column summaries. initTestCase has to come first, because it puts the copy
 * of rv61-plates in the folder and sets the environment the children inherit. The folder lasts for
 * the whole test program, so helpers replace files that earlier rows left there.
 */
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

// Both commands read catalogues through one reader: each kind of file is
// read alike by both, with the same places in their reports, or refused by
// both with the same words.
class CatalogueFormatsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameReading_data();
    void sameReading();
    void sameWarnings_data();
    void sameWarnings();
    void asPeopleFillThemIn_data();
    void asPeopleFillThemIn();
    void duplicatesInOldMacText();
    void formulaWithoutValue();
    void mergedTitles_data();
    void mergedTitles();

private:
    struct Run
    {
        // Stays -1 when the program did not start, crashed or ran out of time, which matches none
        // of the exit codes expected here.
        int status = -1;
        QStringList reports; // lines that start with the file's name
        QStringList errors;  // lines that name the file after the program's
        QStringList columns; // rv61-plates' summary of the columns, after "columns: TABLE: "
    };
    // file: as reports name it; input: what standard input holds.
    Run run(const QString &program, const QStringList &arguments, const QString &file,
            const QByteArray &input = QByteArray());
    // The checks inside this helper and placeCatalogue leave only the helper when they fail; the
    // calling test goes on unless it asks QTest::currentTestFailed().
    void copyFixture(const QString &name);
    // rv61-check --scan -q and rv61-plates --all --dry-run on one catalogue.
    Run scan(const QString &name, const QString &shown, const QByteArray &input = QByteArray());
    Run dryRun(const QString &name, const QString &shown, const QByteArray &input = QByteArray());
    // The catalogue name, from bytes, or a copy of the fixture source.
    void placeCatalogue(const QString &name, const QByteArray &bytes, const QString &source);

    // Serves as working directory of the programs, as their home and configuration folder, and as
    // the place of the catalogues. It is deleted along with the test object.
    QTemporaryDir m_folder;
};

namespace {

const QString fixtures = QStringLiteral(RV61_CATALOGUE_FIXTURES);

// The text of fixtures/books.csv: a header, a good ID and one with a wrong
// check character, whose reports carry its place.
const QString booksText =
    QStringLiteral("ID,Title\nTf-12929a,Les Mis\u00e9rables\nTf-12929b,Emma\n");

QByteArray encoded(const QString &text, QStringConverter::Encoding encoding)
{
    // QStringEncoder writes no byte order mark unless asked to, which the UTF-16LE row relies on.
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

QStringList badIdReports(const QString &place)
{
    // The order is part of the expectation: first what is wrong, then the suggestions. Each
    // suggestion differs from Tf-12929b in a single character, such as U for T or a for b.
    return {place + QStringLiteral(": Tf-12929b: bad: the check character should be U, not T"),
            place + QStringLiteral(": Tf-12929b: did you mean: Uf-12929b Tf-17929b Tf-12921b "
                                   "Tf-12929a")};
}

} // namespace

void CatalogueFormatsTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // rv61-plates reads the settings file beside its program: the test's own.
    const QString plates = m_folder.filePath(QStringLiteral("rv61-plates"));
    QVERIFY(QFile::copy(QStringLiteral(RV61_PLATES_PROGRAM), plates));
    // setPermissions replaces the whole set, so the copy ends up readable and executable for its
    // owner and nothing more; without the execute right no test could start it.
    QVERIFY(QFile::setPermissions(plates, QFile::ReadOwner | QFile::ExeOwner));
    // Child processes inherit these variables. The CUPS address names a socket that these tests do
    // not create, and the two folders below keep the settings of whoever runs the tests from
    // changing the results.
    qputenv("CUPS_SERVER", QFile::encodeName(m_folder.filePath(QStringLiteral("no-cups.sock"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
    qputenv("HOME", QFile::encodeName(m_folder.path()));
}

void CatalogueFormatsTest::sameReading_data()
{
    // A row has either a place, when both programs read the file and report its bad ID, or a
    // message, when there is nothing to read or the file is refused. bytes and source are
    // alternatives too, and with both empty the file is created empty.
    QTest::addColumn<QString>("name");      // as the file is given to both
    QTest::addColumn<QByteArray>("bytes");  // its content, or empty for source
    QTest::addColumn<QString>("source");    // a committed fixture
    QTest::addColumn<QString>("place");     // of the bad ID, or empty
    QTest::addColumn<QString>("message");   // both commands' words, or empty
    QTest::addColumn<QString>("checkSays"); // rv61-check's, where it differs

    const QByteArray utf8 = booksText.toUtf8();
    QTest::newRow("UTF-8") << "books.csv" << utf8 << ""
                           << "books.csv:3"
                           << ""
                           << "";
    QTest::newRow("UTF-8 with a byte order mark") << "books.csv"
                                                  << "\xEF\xBB\xBF" + utf8 << ""
                                                  << "books.csv:3"
                                                  << ""
                                                  << "";
    QTest::newRow("UTF-16LE without a byte order mark")
        << "books.txt" << encoded(booksText, QStringConverter::Utf16LE) << ""
        << "books.txt:3"
        << ""
        << "";
    QTest::newRow("Windows-1252") << "books.csv" << encoded(booksText, QStringConverter::Latin1)
                                  << ""
                                  << "books.csv:3"
                                  << ""
                                  << "";
    QTest::newRow(".ods") << "books.ods" << QByteArray() << "books.ods"
                          << "books.ods:books!A3"
                          << ""
                          << "";
    QTest::newRow(".xlsx") << "books.xlsx" << QByteArray() << "books.xlsx"
                           << "books.xlsx:books!A3"
                           << ""
                           << "";
    QTest::newRow(".xls") << "books.xls" << QByteArray() << "books.xls"
                          << ""
                          << "an Excel 97-2003 workbook (.xls), a format this program does not "
                             "read; save it as .xlsx, .ods or CSV"
                          << "";
    QTest::newRow(".ods saved with a password") << "locked.ods" << QByteArray() << "locked.ods"
                                                << ""
                                                << "password-protected: save it without a password"
                                                << "";
    QTest::newRow(".xlsx saved with a password") << "locked.xlsx" << QByteArray() << "locked.xlsx"
                                                 << ""
                                                 << "password-protected: save it without a password"
                                                 << "";
    // The bytes contain a bad ID in plain sight, yet neither program may report it: the file is
    // refused as a whole.
    QTest::newRow("PDF") << "books.pdf" << QByteArray("%PDF-1.4\nTf-12929b\n%%EOF\n") << ""
                         << ""
                         << "not a text file or a spreadsheet; save it as CSV or text"
                         << "";
    // rv61-check scans any text for IDs, so it names what it missed.
    QTest::newRow("empty") << "books.csv" << QByteArray() << ""
                           << ""
                           << "no rows"
                           << "no ID-shaped word in it";
    // The words ID and Title are not shaped like IDs, so rv61-check finds as little here as in an
    // empty file.
    QTest::newRow("header only") << "books.csv" << QByteArray("ID,Title\r\n") << ""
                                 << ""
                                 << "no rows"
                                 << "no ID-shaped word in it";
    // Written by the programs people use: a title merged over three volumes
    // and text boxes in cells (LibreOffice, and Gnumeric from its file), an
    // ID with a bold part in an inline string (XlsxWriter).
    for (const char *fixture : {"volumes.ods", "volumes.xlsx", "volumes.fods", "volumes.xml",
                                "gnumeric-volumes.ods", "gnumeric-volumes.xlsx"}) {
        // One name serves as test file, fixture and start of the place. The bad ID is in the sixth
        // row of these sheets, below four good ones.
        const QString name = QString::fromLatin1(fixture);
        QTest::newRow(fixture) << name << QByteArray() << name << name + ":Books!A6"
                               << ""
                               << "";
    }
    QTest::newRow("XlsxWriter's inline strings")
        << "xlsxwriter-inline.xlsx" << QByteArray() << "xlsxwriter-inline.xlsx"
        << "xlsxwriter-inline.xlsx:Books!A3"
        << ""
        << "";
    const QByteArray fods = "<?xml version=\"1.0\"?>\n<office:document "
                            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                            "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
                            "<office:body><office:spreadsheet><table:table table:name=\"Books\">"
                            "<table:table-row><table:table-cell><text:p>ID</text:p>"
                            "</table:table-cell></table:table-row>";
    // The 300 spans come on top of the four elements left open, so the nesting would reach 304,
    // well past 256.
    QTest::newRow("flat XML nested too deep")
        << "books.fods" << fods + QByteArray("<text:span>").repeated(300) << ""
        << ""
        << "XML elements nested more than 256 deep at line 2, the cap for a spreadsheet"
        << "";
    // 128 bytes of text from 21 of XML, in one cell.
    QTest::newRow("flat XML past the memory cap")
        << "books.fods"
        << fods + "<table:table-row><table:table-cell><text:p>" +
               QByteArray("<text:s text:c=\"64\"/>").repeated(192 * 1024 * 1024 / 128 + 1) +
               "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>"
               "</office:body></office:document>"
        << ""
        << ""
        << "needs more than 192 MiB of memory for its shared strings and the cells of a row, the "
           "cap for a spreadsheet"
        << "";
    // The unfinished beginning serves as the whole file here: its one row is complete, but the
    // document never closes, and the file must be refused rather than read up to the break.
    QTest::newRow("flat XML cut short") << "books.fods" << fods << ""
                                        << ""
                                        << "broken XML at line 2: Premature end of document."
                                        << "";
    QTest::newRow("Excel 2003 XML cut short")
        << "books.xml"
        << QByteArray("<?xml version=\"1.0\"?>\n<Workbook "
                      "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet><Table>")
        << ""
        << ""
        << "broken XML at line 2: Premature end of document."
        << "";
}

void CatalogueFormatsTest::sameReading()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, source);
    QFETCH(QString, place);
    QFETCH(QString, message);
    QFETCH(QString, checkSays);

    placeCatalogue(name, bytes, source);
    // Without a catalogue in place both programs would fail for another reason and bury the real
    // one under misleading differences.
    if (QTest::currentTestFailed())
        return;

    const Run check = scan(name, name);
    const Run plates = dryRun(name, name);
    // A row without a place expects no reports at all, so a refused file must not yield findings
    // from a part that was read.
    const QStringList reports = place.isEmpty() ? QStringList() : badIdReports(place);
    QCOMPARE(check.reports, reports);
    QCOMPARE(plates.reports, reports);
    // No message means that the file was read: neither program complains, and both exit with 1
    // because of the bad ID.
    if (message.isEmpty()) {
        QCOMPARE(check.errors, QStringList());
        QCOMPARE(plates.errors, QStringList());
        QCOMPARE(check.status, 1);
        QCOMPARE(plates.status, 1);
        return;
    }
    const QString checkMessage = checkSays.isEmpty() ? message : checkSays;
    QCOMPARE(check.errors, QStringList{"rv61-check: " + name + ": " + checkMessage});
    QCOMPARE(plates.errors, QStringList{"rv61-plates: " + name + ": " + message});
    // rv61-check exits with 2 when it refuses a file, but with 0 when it read one and found no ID
    // in it. For the empty file it therefore says "no ID-shaped word in it" and exits with 0,
    // while rv61-plates says "no rows" and exits with 2.
    QCOMPARE(check.status, checkSays.isEmpty() ? 2 : 0);
    QCOMPARE(plates.status, 2);
}

// Text of mixed encodings is read alike and warned of alike, with the same
// places; standard input, "-", is read as a file is.
void CatalogueFormatsTest::sameWarnings_data()
{
    QTest::addColumn<QString>("name"); // "-" for standard input
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("source");  // a committed fixture, when bytes are empty
    QTest::addColumn<QString>("place");   // of the bad ID
    QTest::addColumn<QString>("warning"); // both commands' words, or empty

    const QByteArray strayByte = "ID,Title,Notes\nTf-12929a,Les Mis\xC3\xA9rables,caf\xE9\n"
                                 "Tf-12929b,\xC3\x89mile,\n";
    QTest::newRow("UTF-8 with a stray byte in a note")
        << "books.csv" << strayByte << ""
        << "books.csv:3"
        << "mixed encodings: read as UTF-8, but 1 byte is not UTF-8: books.csv:2";
    QTest::newRow("Windows-1252 with a UTF-8 character")
        << "books.csv"
        << QByteArray("ID;Title;Notes\r\nTf-12929a;Les Mis\xE9rables;\xC3\xA9\r\n"
                      "Tf-12929b;Emma;Caf\xE9\r\n")
        << ""
        << "books.csv:3"
        << "mixed encodings: read as Windows-1252, but 1 character is UTF-8: books.csv:2";
    QTest::newRow("text on standard input") << "-" << booksText.toUtf8() << ""
                                            << "(standard input):3"
                                            << "";
    // A pipe has no file name to go by, so a spreadsheet there has to be recognized from its
    // content.
    QTest::newRow(".ods on standard input") << "-" << QByteArray() << "books.ods"
                                            << "(standard input):books!A3"
                                            << "";
    QTest::newRow("a stray byte on standard input")
        << "-" << strayByte << ""
        << "(standard input):3"
        << "mixed encodings: read as UTF-8, but 1 byte is not UTF-8: (standard input):2";
}

void CatalogueFormatsTest::sameWarnings()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, source);
    QFETCH(QString, place);
    QFETCH(QString, warning);

    // The fixture is read into bytes rather than copied, so that one variable holds the content
    // whether it is piped or written to a file.
    if (!source.isEmpty()) {
        QFile fixture(fixtures + u'/' + source);
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        bytes = fixture.readAll();
    }
    const bool piped = name == u"-";
    const QString shown = piped ? QStringLiteral("(standard input)") : name;
    if (!piped) {
        // The file object ends with this block, which closes it and writes out what is buffered
        // before the programs open the file. Truncating matters because earlier rows leave a
        // books.csv behind.
        QFile file(m_folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    const QByteArray input = piped ? bytes : QByteArray();

    const Run check = scan(name, shown, input);
    const Run plates = dryRun(name, shown, input);
    QCOMPARE(check.reports, badIdReports(place));
    QCOMPARE(plates.reports, badIdReports(place));
    // Builds the one line expected of a program, such as "rv61-check: warning: books.csv: mixed
    // encodings: ...", or an empty list for a row without a warning.
    const auto warned = [&](const QString &program) {
        return warning.isEmpty() ? QStringList()
                                 : QStringList{program + ": warning: " + shown + ": " + warning};
    };
    QCOMPARE(check.errors, warned(QStringLiteral("rv61-check")));
    QCOMPARE(plates.errors, warned(QStringLiteral("rv61-plates")));
    // The 1 comes from the bad ID; rows with and without a warning expect the same exit code.
    QCOMPARE(check.status, 1);
    QCOMPARE(plates.status, 1);
}

void CatalogueFormatsTest::copyFixture(const QString &name)
{
    const QString path = m_folder.filePath(name);
    // QFile::copy does not overwrite, so a copy left by an earlier row has to go first. When there
    // is none, remove fails harmlessly and its result is not looked at.
    QFile::remove(path);
    QVERIFY(QFile::copy(fixtures + u'/' + name, path));
}

CatalogueFormatsTest::Run CatalogueFormatsTest::scan(const QString &name, const QString &shown,
                                                     const QByteArray &input)
{
    // The bare name is passed on, as run starts the program inside the folder; reports then start
    // with that name and not with a path that changes from run to run.
    return run(QStringLiteral(RV61_CHECK_PROGRAM),
               {QStringLiteral("--scan"), QStringLiteral("-q"), name}, shown, input);
}

CatalogueFormatsTest::Run CatalogueFormatsTest::dryRun(const QString &name, const QString &shown,
                                                       const QByteArray &input)
{
    // Starts the copy in the folder, not the built program, so that initTestCase's arrangements
    // apply. The relative plates.pdf likewise refers to the folder.
    return run(m_folder.filePath(QStringLiteral("rv61-plates")),
               {QStringLiteral("--all"), QStringLiteral("--dry-run"), QStringLiteral("--pdf"),
                QStringLiteral("plates.pdf"), name},
               shown, input);
}

void CatalogueFormatsTest::placeCatalogue(const QString &name, const QByteArray &bytes,
                                          const QString &source)
{
    const QString path = m_folder.filePath(name);
    QFile::remove(path);
    // A fixture takes precedence over bytes. Only without one are the bytes written, and an empty
    // array then makes an empty file, as the "empty" row needs.
    if (!source.isEmpty()) {
        QVERIFY(QFile::copy(fixtures + u'/' + source, path));
        return;
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// openpyxl saves a formula without its result: both commands name the cell,
// as a bad ID, so that no book is passed over in silence.
void CatalogueFormatsTest::formulaWithoutValue()
{
    const QString name = QStringLiteral("openpyxl-formula.xlsx");
    copyFixture(name);
    // The cell without a value, A4, comes after the two lines about A3: reports follow the order
    // of the rows, and the comparison depends on it.
    const QStringList reports =
        badIdReports(name + QStringLiteral(":Books!A3")) +
        QStringList{name + QStringLiteral(":Books!A4: a formula without a stored value; open and "
                                          "save the file in a spreadsheet program")};
    const Run check = scan(name, name);
    const Run plates = dryRun(name, name);
    QCOMPARE(check.reports, reports);
    QCOMPARE(plates.reports, reports);
    QCOMPARE(check.status, 1);
    QCOMPARE(plates.status, 1);
}

// A title merged down over a work's volumes is each volume's; a text box
// drawn in a cell is no part of its text. Both as the plates print them.
void CatalogueFormatsTest::mergedTitles_data()
{
    QTest::addColumn<QString>("name");
    // sameReading has the same files in its table and checks how they are reported; this test
    // checks the titles that reach the printed page.
    for (const char *fixture : {"volumes.ods", "volumes.xlsx", "volumes.fods", "volumes.xml",
                                "gnumeric-volumes.ods", "gnumeric-volumes.xlsx"})
        QTest::newRow(fixture) << QString::fromLatin1(fixture);
}

void CatalogueFormatsTest::mergedTitles()
{
    QFETCH(QString, name);
    copyFixture(name);
    const QString pdf = m_folder.filePath(QStringLiteral("volumes.pdf"));
    // A PDF left by the previous row would otherwise be taken for this row's if the program wrote
    // none.
    QFile::remove(pdf);
    // Calls run directly because dryRun prints nothing: here a real PDF is needed, and --skip-bad
    // lets the good rows through despite the bad ID.
    const Run plates = run(
        m_folder.filePath(QStringLiteral("rv61-plates")),
        {QStringLiteral("--all"), QStringLiteral("--skip-bad"), QStringLiteral("--pdf"), pdf, name},
        name);
    QCOMPARE(plates.status, 1); // the bad ID of the last row, skipped
    QProcess text;
    // The dash sends the text to standard output. pdftotext has to be installed where the tests
    // run; if it cannot be started, the wait below fails and so does the test.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    // Each plate's ID line, then its title line.
    QMap<QString, QString> titles;
    const QStringList lines = QString::fromUtf8(text.readAllStandardOutput()).split(u'\n');
    const QString prefix = QStringLiteral("Catalog ID: LMV318-");
    // Stops one short of the end because each match also reads the line after it.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // Cuts the prefix off, so "Catalog ID: LMV318-Tf-12929a" is stored under Tf-12929a. Were
        // an ID printed twice, the later title would replace the earlier one.
        if (lines.at(i).startsWith(prefix))
            titles.insert(lines.at(i).mid(prefix.size()), lines.at(i + 1));
    }
    // Comparing complete maps also shows that no plate was made for the skipped ID and that no
    // text from the boxes has taken a title's place.
    const QMap<QString, QString> expected{{"Tf-12929a", "War and Peace"},
                                          {"Uf-12929b", "War and Peace"},
                                          {"Tf-17929b", "War and Peace"},
                                          {"Tf-12921b", "Emma"}};
    QCOMPARE(titles, expected);
}

// Catalogues as people fill them in, and as old programs and Excel write
// text: the first book without its ID yet, the title under another word and
// beside dates, line ends of any kind, characters that cannot be seen and
// Excel's ="..." cells. Each command says what it finds; a report both
// make, they make alike.
void CatalogueFormatsTest::asPeopleFillThemIn_data()
{
    // both must be in the order in which rv61-check prints it. platesAlone holds what only
    // rv61-plates says, since it expects an ID in each row while rv61-check looks for words shaped
    // like one.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // or empty for source
    QTest::addColumn<QString>("source");   // a committed fixture
    QTest::addColumn<QStringList>("both"); // the reports both make
    QTest::addColumn<QStringList>("platesAlone");
    QTest::addColumn<QString>("columns"); // rv61-plates' summary of them

    const QString firstBookColumns =
        QStringLiteral("IDs in D (\"Book ID\"), titles in B (\"Title\")");
    for (const char *format : {"csv", "ods", "xlsx"}) {
        const QString file = QStringLiteral("firstbook.") + QLatin1String(format);
        const bool sheet = QLatin1String(format) != QLatin1String("csv");
        // Ends just before the row number, so that adding 4 gives firstbook.csv:4 for text and
        // firstbook.ods:firstbook!D4 for a sheet.
        const QString place = file + (sheet ? QStringLiteral(":firstbook!D") : QStringLiteral(":"));
        QTest::addRow("the first book without its ID, %s by LibreOffice", format)
            << file << QByteArray() << file << badIdReports(place + u'4')
            << QStringList{place + QStringLiteral("2: \"\": bad: no ID yet")} << firstBookColumns;
    }
    // The missing value is reported by both programs, unlike an empty cell, so it belongs in both
    // and platesAlone stays empty. The column must still be recognized as that of the IDs although
    // its first cell has no value.
    QTest::newRow("the first book's ID a formula without its value, by openpyxl")
        << "openpyxl-first-formula.xlsx" << QByteArray() << "openpyxl-first-formula.xlsx"
        << QStringList{"openpyxl-first-formula.xlsx:Books!C2: a formula without a stored value; "
                       "open and save the file in a spreadsheet program"} +
               badIdReports("openpyxl-first-formula.xlsx:Books!C4")
        << QStringList() << QStringLiteral("IDs in C (\"Book ID\"), titles in B (\"Title\")");
    // FIRST marks the spot where the rows below put their unfinished ID. replace changes the array
    // it is called on, so each row works on a copy of its own.
    const QByteArray bought = "Shelf,Title,Author,Book ID,Bought\nS1,Emma,Austen,FIRST,2012-09-29\n"
                              "S1,Persuasion,Austen,Tf-12929a,2012-09-30\n"
                              "S2,Dracula,Stoker,Tf-12929b,2013-01-02\n";
    const QString lengths = QStringLiteral(
        "; an ID has 9 characters (like Tf-12929a) or 8 without the dash (like Tf12929a)");
    // TBD is not shaped like an ID, so rv61-check passes over it. rv61-plates has to settle on
    // column D all the same and then report the cell as a bad ID.
    QTest::newRow("the first book's ID TBD")
        << "books.csv" << QByteArray(bought).replace("FIRST", "TBD") << ""
        << badIdReports("books.csv:4")
        << QStringList{"books.csv:2: TBD: bad: has 3 characters" + lengths} << firstBookColumns;
    QTest::newRow("the first book's ID half typed")
        << "books.csv" << QByteArray(bought).replace("FIRST", "Kf-17a0") << ""
        << badIdReports("books.csv:4")
        << QStringList{"books.csv:2: Kf-17a0: bad: has 7 characters" + lengths} << firstBookColumns;
    // The count is in the singular here: "1 character", not "1 characters".
    QTest::newRow("the first book's ID a question mark")
        << "books.csv" << QByteArray(bought).replace("FIRST", "?") << ""
        << badIdReports("books.csv:4")
        << QStringList{"books.csv:2: ?: bad: has 1 character" + lengths} << firstBookColumns;
    for (const char *format : {"ods", "xlsx"}) {
        const QString file = QStringLiteral("titles.") + QLatin1String(format);
        QTest::addRow("a series' title and a book's beside dates, %s by LibreOffice", format)
            << file << QByteArray() << file << badIdReports(file + QStringLiteral(":titles!B3"))
            << QStringList()
            << QStringLiteral("IDs in B (\"Book ID\"), titles in D (\"Book title\")");
    }
    // Two headings end in "titel", and the subtitle stands first. The title has to come from D,
    // not from the subtitle in C or the date in B.
    QTest::newRow("a compound title beside a date and a subtitle")
        << "books.csv"
        << QByteArray("Signatur;Gekauft;Untertitel;Buchtitel\nTf-12929a;29.09.2012;Roman;Emma\n"
                      "Tf-12929b;30.09.2012;Roman;Persuasion\n")
        << "" << badIdReports("books.csv:3") << QStringList()
        << QStringLiteral("IDs in A (\"Signatur\"), titles in D (\"Buchtitel\")");
    // The heading of the titles is recognized in Chinese as well; the column of prices, though
    // nearer to the IDs, must not be taken for it.
    QTest::newRow("a title in Chinese beside a price")
        << "books.csv"
        << QStringLiteral(
               "\u7f16\u53f7,\u4ef7\u683c,\u4e66\u540d\nTf-12929a,12.50,\u7ea2\u697c\u68a6\n"
               "Tf-12929b,8.00,\u897f\u6e38\u8bb0\n")
               .toUtf8()
        << "" << badIdReports("books.csv:3") << QStringList()
        << QStringLiteral("IDs in A (\"\u7f16\u53f7\"), titles in C (\"\u4e66\u540d\")");
    // Dates are no titles even when nothing else is there: the summary says so and the plates go
    // without a title line.
    QTest::newRow("no title, only dates right of the IDs")
        << "books.csv" << QByteArray("Book ID,Bought\nTf-12929a,2012-09-29\nTf-12929b,2012-09-30\n")
        << "" << badIdReports("books.csv:3") << QStringList()
        << QStringLiteral("IDs in A (\"Book ID\"), no column of titles, so no title line");
    QTest::newRow("CR alone ends a line, as old Mac programs write")
        << "books.csv" << booksText.toUtf8().replace('\n', '\r') << ""
        << badIdReports("books.csv:3") << QStringList()
        << QStringLiteral("IDs in A (\"ID\"), titles in B (\"Title\")");
    QTest::newRow("CR record ends, LF in a quoted title")
        << "books.csv"
        << QByteArray("ID,Title\r\"Tf-12929a\",\"Les Mis\nrables\"\rTf-12929b,Emma\r") << ""
        << badIdReports("books.csv:4") << QStringList()
        << QStringLiteral("IDs in A (\"ID\"), titles in B (\"Title\")");
    // The equals sign and the quotes are taken off before the ID is checked, so the report shows
    // the bare Tf-12929b.
    QTest::newRow("Excel's =\"...\" cells")
        << "books.csv" << QByteArray("ID,Title\n=\"Tf-12929a\",Emma\n=\"Tf-12929b\",Kim\n") << ""
        << badIdReports("books.csv:3") << QStringList()
        << QStringLiteral("IDs in A (\"ID\"), titles in B (\"Title\")");
    // pf-62125n has nine characters, so the unseen one is the tenth; in the other ID it follows
    // Ff-77 and is the sixth. Reports spell its bytes out as \\x codes, and the suggestion is the
    // ID without it. The literal is split before 129i because a hex escape in C++ would take in
    // the digits that follow.
    QTest::newRow("characters that cannot be seen in IDs")
        << "books.csv"
        << QByteArray("ID,Title\nTf-12929a,Emma\npf-62125n\xE2\x80\x8B,Kim\nFf-77\xC2\xAD"
                      "129i,Ivanhoe\n")
        << ""
        << QStringList{"books.csv:3: pf-62125n\\xE2\\x80\\x8B: bad: character 10 is a zero-width "
                       "space (U+200B), which cannot be seen",
                       "books.csv:3: pf-62125n\\xE2\\x80\\x8B: did you mean: pf-62125n",
                       "books.csv:4: Ff-77\\xC2\\xAD129i: bad: character 6 is a soft hyphen "
                       "(U+00AD), which cannot be seen",
                       "books.csv:4: Ff-77\\xC2\\xAD129i: did you mean: Ff-77129i"}
        << QStringList() << QStringLiteral("IDs in A (\"ID\"), titles in B (\"Title\")");
}

void CatalogueFormatsTest::asPeopleFillThemIn()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, source);
    QFETCH(QStringList, both);
    QFETCH(QStringList, platesAlone);
    QFETCH(QString, columns);

    placeCatalogue(name, bytes, source);
    if (QTest::currentTestFailed())
        return;
    const Run check = scan(name, name);
    const Run plates = dryRun(name, name);
    QCOMPARE(check.reports, both);
    QStringList platesReports = platesAlone + both;
    std::stable_sort(platesReports.begin(), platesReports.end(),
                     [](const QString &a, const QString &b) {
                         return a.section(u' ', 0, 0) < b.section(u' ', 0, 0);
                     });
    QCOMPARE(plates.reports, platesReports);
    // Comparing with a list of one also makes sure that the summary is printed once and not
    // repeated.
    QCOMPARE(plates.columns, QStringList{columns});
    QCOMPARE(check.errors, QStringList());
    QCOMPARE(plates.errors, QStringList());
    QCOMPARE(check.status, 1);
    QCOMPARE(plates.status, 1);
}

// Lines ended by CR alone are lines to both, so an ID on two of them is
// found by both, and named in one form, with its dash.
void CatalogueFormatsTest::duplicatesInOldMacText()
{
    const QString name = QStringLiteral("books.csv");
    QFile file(m_folder.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray bytes = "ID,Title\rTf12929a,Emma\rhf12101a,Kim\rTf-12929a,Emma again\r";
    QCOMPARE(file.write(bytes), bytes.size());
    // The file object lives on to the end of the test, so it has to be closed by hand for the
    // programs to find the whole content.
    file.close();
    // Duplicates are looked for by rv61-check only on request, so scan, which lacks the option,
    // will not do. rv61-plates reports them without being asked.
    const Run check =
        run(QStringLiteral(RV61_CHECK_PROGRAM),
            {QStringLiteral("--scan"), QStringLiteral("-q"), QStringLiteral("--duplicates"), name},
            name);
    const Run plates = dryRun(name, name);
    QCOMPARE(check.reports, QStringList{"Tf-12929a: duplicate: books.csv:2 books.csv:4"});
    QCOMPARE(plates.reports,
             QStringList{"Tf-12929a: stands on several rows: books.csv:2 books.csv:4"});
    QCOMPARE(check.status, 1);
    QCOMPARE(plates.status, 1);
}

CatalogueFormatsTest::Run CatalogueFormatsTest::run(const QString &program,
                                                    const QStringList &arguments,
                                                    const QString &file, const QByteArray &input)
{
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.start(program, arguments);
    // Written for files as well, where it is empty. Closing the channel afterwards gives the
    // program an end of input, without which one that reads standard input would wait until the
    // time is up.
    process.write(input);
    process.closeWriteChannel();
    // A program that crashes or takes more than two minutes yields a default Run with status -1
    // and empty lists.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    Run result;
    result.status = process.exitCode();
    // A report of an ID on several rows starts with the ID, then names the file.
    const auto naming = [&](const QByteArray &output) {
        QStringList lines;
        for (const QString &line : QString::fromUtf8(output).split(u'\n')) {
            // Three forms are kept: "books.csv:3: ..." with the file in front, "rv61-check:
            // books.csv: ..." with the program in front, and "Tf-12929a: duplicate: books.csv:2
            // ..." with the file further on. The last also catches the "columns: " lines. Other
            // output is dropped, so the tests do not depend on it.
            if (line.startsWith(file + u':') ||
                (line.startsWith(u"rv61-") &&
                 line.contains(QStringLiteral(": ") + file + QStringLiteral(": "))) ||
                line.contains(u' ' + file + u':'))
                lines += line;
        }
        return lines;
    };
    // rv61-plates reports on standard error what rv61-check reports on its output.
    const QStringList lines =
        naming(process.readAllStandardOutput()) + naming(process.readAllStandardError());
    // "columns: books.csv: IDs in A", "columns: books.ods:books: IDs in A".
    for (const QString &line : lines) {
        // The order of these tests sorts the lines: column summaries first, then what starts with
        // a program's name, and the rest are reports. Fields are split at a colon with a space, so
        // "books.ods:books" remains one field, and everything from the third field on is kept,
        // even if a heading contains such a colon.
        if (line.startsWith(QStringLiteral("columns: ") + file))
            result.columns += line.section(QStringLiteral(": "), 2);
        else if (line.startsWith(u"rv61-"))
            result.errors += line;
        else
            result.reports += line;
    }
    return result;
}

QTEST_MAIN(CatalogueFormatsTest)
#include "tst_catalogueformats.moc"
