/*
 * Tests the plate program from the outside: it writes catalogues and settings, starts the program,
 * and checks its exit status, its messages and the files it leaves. PDFs are then read back as
 * words, pictures or decoded barcodes. The setup copies the program and sets the environment its
 * runs inherit, so it has to come first. Many tests share one folder, so they remove whatever
 * would change a later run, while others make a folder of their own. Data functions supply the
 * rows, and two of them feed the same check.
 */
#include "checker/bookidchecker.h"
#include "tests/rv61plates/platesrun.h"
#include "tests/support/distinctids.h"
#include "tests/support/inkmarks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

// Runs the built rv61-plates as a user would: a copy in a folder of the
// test's own, so that the settings file beside it is the test's.
class Rv61PlatesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these slots in the order they are declared, and pairs a test with its rows by
    // the _data ending.
    void initTestCase();
    void run_data();
    void run();
    void catalogueChoice_data();
    void catalogueChoice();
    void toolkitWarnings_data();
    void toolkitWarnings();
    void pdfContent_data();
    void pdfContent();
    void textIsLetters();
    void arabicJoined();
    void refusedTitles_data();
    void refusedTitles();
    void listLabels_data();
    void listLabels();
    void databaseRead_data();
    void databaseRead();
    void barcodes_data();
    void barcodes();
    void interrupt();
    void progressBar();
    void pdfNeverAnInput_data();
    void pdfNeverAnInput();
    void catalogueText_data();
    void catalogueText();

private:
    // Runs the program with the shared folder as its place of work, so relative names such as
    // books.csv and out.pdf in the rows mean files there.
    PlatesResult runPlates(const QStringList &arguments);

    QTemporaryDir m_folder;
    QString m_program;
};

namespace {

const QString catalogueOds = QStringLiteral(RV61_CATALOGUES "/catalogue.ods");
const QString catalogueCsv = QStringLiteral(RV61_CATALOGUES "/catalogue.csv");
// A "Read me" sheet, "My Books" with a title row above its header (IDs in C,
// titles in B), "Lent" (IDs in A, titles in B) and a lookup sheet, "Shelves".
const QString shelvesOds = QStringLiteral(RV61_CATALOGUES "/shelves.ods");
const QString shelvesXlsx = QStringLiteral(RV61_CATALOGUES "/shelves.xlsx");

// The books of the committed catalogue, ID and title, by row.
QList<QStringList> catalogueRows()
{
    QFile file(catalogueCsv);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // Each line adds an entry, with an empty ID where nothing matches, so the entry at index n - 1
    // is line n of the file. Callers rely on this and on one record to a line. They print from the
    // .ods and look the IDs up here, so the two catalogues must list the same books in the same
    // rows.
    for (const QString &line : lines) {
        // Only the IDs are needed here; none of them holds a comma or quote.
        static const QRegularExpression id(QStringLiteral(",(\\w\\w-\\w{6}),"));
        // The pattern wants a comma, two word characters, a dash, six more and a comma, as in
        // ",Jf-92b26b,". The first hit on the line is taken.
        const QRegularExpressionMatch match = id.match(line);
        rows += QStringList{match.hasMatch() ? match.captured(1) : QString()};
    }
    return rows;
}

} // namespace

void Rv61PlatesTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_program = m_folder.filePath(QStringLiteral("rv61-plates"));
    QVERIFY(QFile::copy(QStringLiteral(RV61_PLATES_PROGRAM), m_program));
    // Read and execute for the owner is what the runs need; nothing here writes to the copy.
    QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::ExeOwner));
    // A dry run without --pdf looks the printer up: never on this machine's
    // print system, but on one that is not there.
    qputenv("CUPS_SERVER", QFile::encodeName(m_folder.filePath(QStringLiteral("no-cups.sock"))));
    // The label database is the test's own small one, with the built-in table
    // for the sheets it lacks; no template of this machine's user is read.
    qputenv("XDG_DATA_DIRS", RV61_LABEL_DATA);
    // The program looks for the user's label templates below this folder, which is how listLabels
    // can plant one in libglabels/templates.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
    qputenv("HOME", QFile::encodeName(m_folder.path()));
}

PlatesResult Rv61PlatesTest::runPlates(const QStringList &arguments)
{
    return runInFolder(m_folder.path(), m_program, arguments);
}

// A row is a command line, the files it finds and what must come of it; run() does the work. Parts
// of the error text are looked for one after another, so their order in the list matters.
void Rv61PlatesTest::run_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Names and contents alternate, so the list must have an even length. A content that starts
    // with __UTF16__ is written as UTF-16 without that mark.
    QTest::addColumn<QStringList>("files");   // name, content, name, content, ...
    QTest::addColumn<QByteArray>("settings"); // RV61ini.txt beside the program; none when empty
    // In these rows 0 means that the plates asked for could be made, 1 that some book or row could
    // not be, even when --skip-bad still made a PDF, and 2 that the command line or the catalogue
    // could not be used.
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("error"); // parts of standard error, in order
    // When false, out.pdf must still hold the bytes that run() put there before the start.
    QTest::addColumn<bool>("pdfMade");

    const QStringList csv{"books.csv", "ID;Title;Year\nTf-12929a;\"Emma; a novel\";1815\n"
                                       "hf12101a;Persuasion;1817\n\nTf-12929b;Typo;1818\n"};
    const QStringList utf16{"books.txt", "__UTF16__ID\tTitle\r\nTf-12929a\tEmma\r\n"};
    const QString pdf = QStringLiteral("out.pdf");
    // The lines a run without a settings file begins its summary with. The default prefix ends in
    // LMV318-, which pdfContent and textIsLetters look for before the ID.
    const QStringList summary{
        "settings: defaults",
        "owner line: From the library of Quorbin (the default placeholder; set yours in "
        "RV61ini.txt, edited while RV61 is not running)",
        "prefix: Catalog ID: LMV318-"};

    QTest::newRow("nothing chosen") << QStringList{"--pdf", pdf, "books.csv"} << csv << QByteArray()
                                    << 2 << QStringList{"nothing chosen: say which books"} << false;
    QTest::newRow("an unknown option")
        << QStringList{"--all", "--colour", "books.csv"} << csv << QByteArray() << 2
        << QStringList{"unknown option '--colour'"} << false;
    QTest::newRow("no catalogue") << QStringList{"--all", "--pdf", pdf} << csv << QByteArray() << 2
                                  << QStringList{"no catalogue given"} << false;
    QTest::newRow("a catalogue that is not there")
        << QStringList{"--all", "--pdf", pdf, "missing.csv"} << csv << QByteArray() << 2
        << QStringList{"missing.csv: "} << false;
    // One bad ID holds back the two good plates too, unless --skip-bad is given.
    QTest::newRow("a bad ID stops the run, with suggestions")
        << QStringList{"--all", "--pdf", pdf, "books.csv"} << csv << QByteArray() << 1
        << QStringList{"books.csv:5: Tf-12929b: bad: the check character should be U, not T",
                       "books.csv:5: Tf-12929b: did you mean: Uf-12929b Tf-17929b",
                       "plates: 2 on 1 sheet(s); 1 more cannot be made\n", "nothing made"}
        << false;
    QTest::newRow("bad IDs shown as rv61-check shows them")
        << QStringList{"--all", "--id-column", "ID", "--pdf", pdf, "odd.csv"}
        << QStringList{"odd.csv", "ID;Title\nTf-12929\u00e9;Typo\nhf-12\x1b"
                                  "01a;Escape\n"}
        << QByteArray() << 1
        << QStringList{"odd.csv:2: Tf-12929\u00e9: bad: character 9 '\u00e9' is not a serial "
                       "letter: a-z\n",
                       "odd.csv:3: hf-12\\x1B01a: bad: character 6 '\\x1B' is not a month code",
                       "nothing made"}
        << false;
    // The status stays 1 although a PDF is made, so a caller can tell that a book was left out.
    // Two labels are used, so the next free one is 3.
    QTest::newRow("--skip-bad makes the rest")
        << QStringList{"--all", "--skip-bad", "--pdf", pdf, "books.csv"} << csv << QByteArray() << 1
        << QStringList{"books.csv:5: Tf-12929b: bad:", "plates: 2 on 1 sheet(s); 1 skipped\n",
                       "sheet 1 of 1: books.csv:2 to books.csv:3",
                       "the next free label: --start-at 3"}
        << true;
    QTest::newRow("the good rows only, with the summary")
        << QStringList{"--rows", "1-3", "--pdf", pdf, "books.csv"} << csv << QByteArray() << 0
        << summary + QStringList{"columns: books.csv: IDs in A (\"ID\"), titles in B (\"Title\")",
                                 "plates: 2 on 1 sheet(s)",
                                 "labels: Zweckform 3474 (3x8:70x37mm:paper=a4"}
        << true;
    QTest::newRow("--id with or without the dash")
        << QStringList{"--id", "hf-12101a", "--id", "Tf12929a", "--pdf", pdf, "books.csv"} << csv
        << QByteArray() << 0 << QStringList{"plates: 2 on 1 sheet(s)"} << true;
    QTest::newRow("--id not in the catalogue")
        << QStringList{"--id", "Uf-12929b", "--pdf", pdf, "books.csv"} << csv << QByteArray() << 1
        << QStringList{"Uf-12929b: not in the catalogue",
                       "plates: 0 on 0 sheet(s); 1 more cannot be made\n", "nothing made"}
        << false;
    QTest::newRow("--ids-from a file")
        << QStringList{"--ids-from", "ids.txt", "--pdf", pdf, "books.csv"}
        << csv + QStringList{"ids.txt", "\nhf12101a\n"} << QByteArray() << 0
        << QStringList{"plates: 1 on 1 sheet(s)"} << true;
    QTest::newRow("--rows with several files and no sheet named")
        << QStringList{"--rows", "2-3", "--pdf", pdf, "books.csv", "books.txt"} << csv + utf16
        << QByteArray() << 2 << QStringList{"there are several sheets or files"} << false;
    QTest::newRow("--rows past the end make nothing, and say so")
        << QStringList{"--rows", "200-300", "--pdf", pdf, "books.csv"} << csv << QByteArray() << 1
        << QStringList{"rv61-plates: --rows 200-300: books.csv ends at row 5",
                       "rv61-plates: no plate to make: the chosen rows hold no book"}
        << false;
    QTest::newRow("--rows backwards make nothing")
        << QStringList{"--rows", "40-2", "--pdf", pdf, "books.csv"} << csv << QByteArray() << 1
        << QStringList{"--rows 40-2: the first row comes after the last", "no plate to make"}
        << false;
    QTest::newRow("--rows on the header alone make nothing, dry run too")
        << QStringList{"--rows", "1", "--dry-run", "--pdf", pdf, "books.csv"} << csv << QByteArray()
        << 1 << QStringList{"--rows 1: no book in these rows of books.csv", "no plate to make"}
        << false;
    // The header must match as a whole: \"Book ID\" does not answer to ID. The next row shows that
    // case makes no difference.
    QTest::newRow("--id-column by a header that is not there is no letter")
        << QStringList{"--all", "--id-column", "ID", "--pdf", pdf, "shelf.csv"}
        << QStringList{"shelf.csv", "Shelf,Book ID,Title\nS1,Tf-12929a,Emma\n"} << QByteArray() << 2
        << QStringList{"shelf.csv: no column 'ID' for the IDs", "Try 'rv61-plates --help'"}
        << false;
    QTest::newRow("--id-column by its header text, any case")
        << QStringList{"--all", "--id-column", "book id", "--pdf", pdf, "shelf.csv"}
        << QStringList{"shelf.csv", "Shelf,Book ID,Title\nS1,Tf-12929a,Emma\n"} << QByteArray() << 0
        << QStringList{"columns: shelf.csv: IDs in B (\"Book ID\"), titles in C (\"Title\")"}
        << true;
    QTest::newRow("a title row and a blank row above the header")
        << QStringList{"--all", "--dry-run", "--pdf", pdf, "library.csv"}
        << QStringList{"library.csv", "My library, 2026\n\nAuthor,Title,Book ID,Notes\n"
                                      "Austen,Emma,Tf-12929a,signed\n"}
        << QByteArray() << 0
        << QStringList{"columns: library.csv: IDs in C (\"Book ID\"), titles in B (\"Title\"), "
                       "header in row 3, "
                       "the rows "
                       "above it passed over",
                       "plates: 1 on 1 sheet(s)\n"}
        << false;
    QTest::newRow("a first ID short of a character is reported, not taken for a header")
        << QStringList{"--all", "--pdf", pdf, "bare.csv"}
        << QStringList{"bare.csv", "Tf-1292a,Emma\nhf12101a,Persuasion\n"} << QByteArray() << 1
        << QStringList{"bare.csv:1: Tf-1292a: bad:", "nothing made"} << false;
    // A row without an ID is a problem to report, not a blank line. The bad IDs are listed before
    // the columns, and the order of the parts checks that.
    QTest::newRow("a first book without its ID yet, skipped with --skip-bad")
        << QStringList{"--all", "--skip-bad", "--pdf", pdf, "bought.csv"}
        << QStringList{"bought.csv", "Title,Book ID,Bought\nEmma,,2012-09-29\n"
                                     "Persuasion,hf12101a,2012-09-30\n"}
        << QByteArray() << 1
        << QStringList{"bought.csv:2: \"\": bad: no ID yet\n",
                       "columns: bought.csv: IDs in B (\"Book ID\"), titles in A (\"Title\")\n",
                       "plates: 1 on 1 sheet(s); 1 skipped\n"}
        << true;
    QTest::newRow("no column of titles, and the summary says so")
        << QStringList{"--all", "--dry-run", "--pdf", pdf, "notes.csv"}
        << QStringList{"notes.csv", "Notes,ID\nx,Tf-12929a\n"} << QByteArray() << 0
        << QStringList{"columns: notes.csv: IDs in B (\"ID\"), no column of titles, so no title "
                       "line"}
        << false;
    QTest::newRow("--title-column right of every cell")
        << QStringList{"--all", "--title-column", "Z", "--pdf", pdf, "books.csv"} << csv
        << QByteArray() << 2 << QStringList{"books.csv: no column 'Z' for the titles"} << false;
    QTest::newRow("UTF-16 text, --dry-run makes nothing")
        << QStringList{"--all", "--dry-run", "--pdf", pdf, "books.txt"} << utf16 << QByteArray()
        << 0
        << QStringList{"columns: books.txt: IDs in A (\"ID\"), titles in B (\"Title\")",
                       "plates: 1 on 1"}
        << false;
    // The byte E9 is an accented letter in Windows-1252 and not valid UTF-8 here, so the expected
    // owner line shows how the file is decoded. The blank at the end of the prefix is dropped.
    QTest::newRow("the settings file beside the program")
        << QStringList{"--all", "--dry-run", "books.txt"} << utf16
        << QByteArray("[BookPlate]\nFirstLine=Ex libris M\xE9lusine\nPrefixSecondLine=Shelf 4 / \n")
        << 0
        << QStringList{"RV61ini.txt", "owner line: Ex libris Mélusine\n", "prefix: Shelf 4 /\n"}
        << false;
    // Three labels of 80 mm take 240 mm, 30 mm more than A4 is wide. Centred, they stick out 15 mm
    // on either side.
    QTest::newRow("a sheet past its paper")
        << QStringList{"--all", "--labels", "3x8:80x37mm", "books.txt"} << utf16 << QByteArray()
        << 2 << QStringList{"--labels: the labels reach 15 mm past the A4 paper"} << false;
    // Different case and a doubled blank still find the sheet, and the summary gives its name as
    // the database spells it.
    QTest::newRow("a sheet of the label database, case and blanks free")
        << QStringList{"--all", "--dry-run", "--labels", "testa  t-300", "books.txt"} << utf16
        << QByteArray() << 0
        << QStringList{"labels: Testa T-300 (10 labels of 50.8x25.4mm in 2 groups on A4 paper)"}
        << false;
    QTest::newRow("a sheet of round labels is refused")
        << QStringList{"--all", "--labels", "Testa T-500", "books.txt"} << utf16 << QByteArray()
        << 2
        << QStringList{"--labels: Testa T-500 is a sheet of round labels, which rv61-plates does "
                       "not draw"}
        << false;
    // The same code stands under two brands in the test's database, so the code alone does not
    // settle which sheet is meant.
    QTest::newRow("a part two brands have")
        << QStringList{"--all", "--labels", "T-100", "books.txt"} << utf16 << QByteArray() << 2
        << QStringList{"--labels: 'T-100' is the code of 2 sheets"} << false;
    QTest::newRow("--start-at past the sheet")
        << QStringList{"--all", "--start-at", "25", "books.txt"} << utf16 << QByteArray() << 2
        << QStringList{"--start-at 25: the sheet has 24 labels"} << false;
    // A single word of 300 letters has no blank to break at. The good book on the second line is
    // held back with it.
    QTest::newRow("a title too long for its label is refused")
        << QStringList{"--all", "--pdf", pdf, "--labels", "4x10:48.5x25.4mm", "long.csv"}
        << QStringList{"long.csv", "Tf-12929a," + QString(300, u'W') + "\nhf12101a,Emma\n"}
        << QByteArray() << 1
        << QStringList{"long.csv:1: Tf-12929a: refused: the title is too long for this label at "
                       "6 pt, even on 3 lines",
                       "nothing made"}
        << false;
    // The expected part stops before the height needed, so that figure is left unchecked.
    QTest::newRow("one word on a low label: its three lines are too tall")
        << QStringList{"--all", "--pdf", pdf, "--labels", "8x29:25x10mm", "books.txt"} << utf16
        << QByteArray("[BookPlate]\nFirstLine=Ex libris\nPrefixSecondLine=ID:\n") << 1
        << QStringList{"books.txt:2: Tf-12929a: refused: the 3 lines are taller than the label "
                       "even at 6 pt: they need ",
                       "nothing made"}
        << false;
    QTest::newRow("an owner line too long is named, once")
        << QStringList{"--all", "--pdf", pdf, "books.csv"} << csv
        << QByteArray("[BookPlate]\nFirstLine=") + QByteArray(200, 'W') + "\n"
        << 1
        << QStringList{"rv61-plates: every plate refused: the owner line, from RV61ini.txt, is too "
                       "long for this label at 6 pt\nsettings: ",
                       "nothing made: 3 of the chosen books"}
        << false;
    QTest::newRow("a PDF document is no catalogue")
        << QStringList{"--all", "--pdf", pdf, "doc.pdf"} << QStringList{"doc.pdf", "%PDF-1.4\n"}
        << QByteArray() << 2 << QStringList{"doc.pdf: not a text file or a spreadsheet"} << false;
    QTest::newRow("--help") << QStringList{"--help"} << QStringList() << QByteArray() << 0
                            << QStringList() << false;
}

// Empties the shared folder, lays out the row's files, runs the program and compares status,
// messages, PDF and the number of files left. catalogueChoice() calls it too: QFETCH reads the
// current row by column name, so both data functions must declare the same columns.
void Rv61PlatesTest::run()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, settings);
    QFETCH(int, status);
    QFETCH(QStringList, error);
    QFETCH(bool, pdfMade);
    const QDir folder(m_folder.path());
    // Files of earlier rows and tests go, and only the program's copy stays. Without this the
    // count of files at the end would be wrong, and an old RV61ini.txt would change the run.
    // Folders are not listed here and stay.
    for (const QString &name : folder.entryList(QDir::Files))
        QVERIFY(name == u"rv61-plates" || QFile::remove(folder.filePath(name)));
    for (qsizetype i = 0; i + 1 < files.size(); i += 2) {
        QFile file(folder.filePath(files.at(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QString text = files.at(i + 1);
        const bool utf16 = text.startsWith(QStringLiteral("__UTF16__"));
        if (utf16) { // little-endian with its byte order mark, as "Unicode text" is saved
            // The mark is 9 characters long. QString::utf16() gives the machine's own byte order,
            // so the file comes out little-endian on a little-endian machine. A character unit is
            // two bytes, hence size() * 2.
            text = QChar(QChar::ByteOrderMark) + text.mid(9);
            file.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        } else {
            file.write(text.toUtf8());
        }
    }
    // The bytes are written as they stand, so that a row can hold settings that are not UTF-8.
    if (!settings.isEmpty()) {
        QFile file(folder.filePath(QStringLiteral("RV61ini.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    // A run that makes nothing leaves what stood at FILE as it was.
    QFile old(folder.filePath(QStringLiteral("out.pdf")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    const PlatesResult result = runPlates(arguments);
    QCOMPARE(result.status, status);
    // The search goes on from the end of the last part found. A part that appears only before an
    // earlier one therefore fails, and two equal parts need two places in the text.
    qsizetype from = 0;
    for (const QString &part : error) {
        const qsizetype at = result.error.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("'%1' not in:\n%2").arg(part, result.error)));
        from = at + part.size();
    }
    QVERIFY(old.open(QIODevice::ReadOnly));
    const QByteArray written = old.readAll();
    // A PDF begins with %PDF-, so its first bytes tell a fresh document from the old content.
    QCOMPARE(written.startsWith("%PDF-"), pdfMade);
    if (!pdfMade)
        QCOMPARE(written, QByteArray("old"));
    // Expected are the row's files, the program, out.pdf and the settings file if there is one:
    // for books.csv alone, 2 / 2 + 2 + 0 = 3. A temporary file left behind makes the count too
    // high.
    QCOMPARE(folder.entryList(QDir::Files).size(),
             files.size() / 2 + 2 + (settings.isEmpty() ? 0 : 1));
}

// Workbooks of several sheets, several files, the same ID twice and lists
// of IDs: the same columns as run_data, and the same check.
void Rv61PlatesTest::catalogueChoice_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("error");
    QTest::addColumn<bool>("pdfMade");

    const QString pdf = QStringLiteral("out.pdf");
    // The second book's ID has no dash. Rows that mix this file with others show that messages
    // write it with one, as hf-12101a.
    const QStringList books{"books.csv", "ID,Title\nTf-12929a,Emma\nhf12101a,Persuasion\n"};
    const QStringList more{"more.csv", "Title,ID\nMiddlemarch,Jf-92b26b\n"};
    const QStringList twice{"twice.csv",
                            "ID,Title\nTf-12929a,Emma\nhf12101a,Persuasion\nTf12929a,Emma again\n"};

    // Sheets without IDs are noted, but do not raise the status. The six plates are four from My
    // Books and two from Lent. The workbook lies outside the test's folder, so the row lists no
    // files.
    QTest::newRow("--all passes over a Read me and a lookup sheet, with a note")
        << QStringList{"--all", "--pdf", pdf, shelvesOds} << QStringList() << QByteArray() << 0
        << QStringList{"rv61-plates: note: " + shelvesOds +
                           ":Read me: no column of IDs found; passed over\n",
                       "rv61-plates: note: " + shelvesOds +
                           ":Shelves: no column of IDs found; passed over\n",
                       ":My Books: IDs in C (\"Book ID\"), titles in B (\"Title\"), header in row "
                       "3",
                       ":Lent: IDs in A (\"Book ID\"), titles in B (\"Title\")\n",
                       "plates: 6 on 1 sheet(s)\n"}
        << true;
    QTest::newRow("--rows of one sheet of an .xlsx with a Read me")
        << QStringList{"--rows", "'My Books'!3-20", "--pdf", pdf, shelvesXlsx} << QStringList()
        << QByteArray() << 0
        << QStringList{"Read me: no column of IDs found; passed over", "plates: 4 on 1 sheet(s)\n"}
        << true;
    // The two reasons for passing a sheet over are kept apart: Read me and Shelves have no column
    // C, while Lent has one that holds no ID.
    QTest::newRow("--id-column by letter, on every sheet; those without IDs there passed over")
        << QStringList{"--all", "--id-column", "C", "--dry-run", shelvesOds} << QStringList()
        << QByteArray() << 0
        << QStringList{":Read me: no column 'C' for the IDs; passed over\n",
                       ":Lent: no ID in column C; passed over\n",
                       ":Shelves: no column 'C' for the IDs; passed over\n",
                       ":My Books: IDs in C (\"Book ID\"), titles in B (\"Title\")",
                       "plates: 4 on 1 sheet(s)\n"}
        << false;
    QTest::newRow("--id-column by header text, on each sheet that has the header")
        << QStringList{"--all", "--id-column", "book id", "--dry-run", shelvesOds} << QStringList()
        << QByteArray() << 0
        << QStringList{":Read me: no column 'book id' for the IDs; passed over\n",
                       ":My Books: IDs in C (\"Book ID\"), titles in B (\"Title\")",
                       ":Lent: IDs in A (\"Book ID\"), titles in B (\"Title\")",
                       "plates: 6 on 1 sheet(s)\n"}
        << false;
    // When no sheet fits, the same findings become errors: the lines lose their \"passed over\"
    // and the status is 2.
    QTest::newRow("--id-column that fits no sheet is a usage error")
        << QStringList{"--all", "--id-column", "Nope", "--pdf", pdf, shelvesOds} << QStringList()
        << QByteArray() << 2
        << QStringList{":Read me: no column 'Nope' for the IDs\n",
                       ":Shelves: no column 'Nope' for the IDs\n",
                       "rv61-plates: the columns named fit no sheet or file\nTry"}
        << false;
    QTest::newRow("no column of IDs in any file")
        << QStringList{"--all", "--pdf", pdf, "notes.csv", "shelves.csv"}
        << QStringList{"notes.csv", "Note\nsigned\n", "shelves.csv", "Shelf,Room\nS1,Study\n"}
        << QByteArray() << 2
        << QStringList{"rv61-plates: notes.csv: no column of IDs found\n",
                       "rv61-plates: shelves.csv: no column of IDs found\n",
                       "rv61-plates: no column of IDs found in any sheet or file; name it with "
                       "--id-column\n"}
        << false;
    QTest::newRow("--rows picks a file by its name")
        << QStringList{"--rows", "more.csv!2", "--pdf", pdf, "books.csv", "more.csv"}
        << books + more << QByteArray() << 0
        << QStringList{"columns: books.csv: IDs in A", "columns: more.csv: IDs in B",
                       "plates: 1 on 1 sheet(s)\n", "sheet 1 of 1: more.csv:2 to more.csv:2"}
        << true;
    // The catalogue is given as ./books.csv and --rows uses the name without its folder.
    QTest::newRow("--rows picks a file by its base name")
        << QStringList{"--rows", "books.csv!3", "--dry-run", "./books.csv", "more.csv"}
        << books + more << QByteArray() << 0 << QStringList{"plates: 1 on 1 sheet(s)\n"} << false;
    QTest::newRow("--rows names a sheet in any case")
        << QStringList{"--rows", "my books!4-5", "--dry-run", shelvesOds} << QStringList()
        << QByteArray() << 0 << QStringList{"plates: 2 on 1 sheet(s)\n"} << false;
    // The names offered are those of the sheets with IDs, so Read me and Shelves are missing from
    // the list.
    QTest::newRow("--rows names a sheet that is not there, and hears those there are")
        << QStringList{"--rows", "Loans!2", "--pdf", pdf, shelvesOds} << QStringList()
        << QByteArray() << 2
        << QStringList{"--rows Loans!2: no sheet named 'Loans' among the sheets and files with "
                       "IDs: 'My Books', 'Lent'\n"}
        << false;
    QTest::newRow("--rows without a name, of several sheets, hears their names")
        << QStringList{"--rows", "4-5", "--pdf", pdf, shelvesOds} << QStringList() << QByteArray()
        << 2
        << QStringList{"--rows 4-5: there are several sheets or files: 'My Books', 'Lent'; name "
                       "one, as in --rows 'My Books!4-5'\n"}
        << false;
    // Both lines of the doubled ID count as not made, hence 2 more. The third book could be made,
    // but without --skip-bad it is held back.
    QTest::newRow("--all: an ID on two rows, with and without its dash")
        << QStringList{"--all", "--pdf", pdf, "twice.csv"} << twice << QByteArray() << 1
        << QStringList{"Tf-12929a: stands on several rows: twice.csv:2 twice.csv:4\n",
                       "plates: 1 on 1 sheet(s); 2 more cannot be made\n", "nothing made: 2"}
        << false;
    QTest::newRow("--skip-bad: neither row of the ID has a plate")
        << QStringList{"--all", "--skip-bad", "--pdf", pdf, "twice.csv"} << twice << QByteArray()
        << 1
        << QStringList{"Tf-12929a: stands on several rows: twice.csv:2 twice.csv:4\n",
                       "plates: 1 on 1 sheet(s); 2 skipped\n",
                       "sheet 1 of 1: twice.csv:3 to twice.csv:3"}
        << true;
    QTest::newRow("--rows: a row whose ID stands on a row not chosen too")
        << QStringList{"--rows", "2", "--pdf", pdf, "twice.csv"} << twice << QByteArray() << 1
        << QStringList{"Tf-12929a: stands on several rows: twice.csv:2 twice.csv:4\n",
                       "nothing made: 1"}
        << false;
    QTest::newRow("an ID in two files")
        << QStringList{"--all", "--pdf", pdf, "books.csv", "other.csv"}
        << books + QStringList{"other.csv", "ID,Title\nhf-12101a,Persuasion\n"} << QByteArray() << 1
        << QStringList{"hf-12101a: stands on several rows: books.csv:3 other.csv:2\n"} << false;
    QTest::newRow("a header below an ID-shaped shelf mark")
        << QStringList{"--all", "--dry-run", "marks.csv"}
        << QStringList{"marks.csv", "Printed 2026\nhf12101a,,first editions\n\nShelf,Book ID,"
                                    "Title\nS1,Tf-12929a,Emma\nS2,Jf-92b26b,Middlemarch\n"}
        << QByteArray() << 0
        << QStringList{"columns: marks.csv: IDs in B (\"Book ID\"), titles in C (\"Title\"), "
                       "header in row 4, "
                       "the rows "
                       "above it passed over\n",
                       "plates: 2 on 1 sheet(s)\n"}
        << false;
    // The program must compare the files and not the spelling of their paths. Read twice, each ID
    // would seem to stand on several rows.
    QTest::newRow("the same catalogue named twice")
        << QStringList{"--all", "--pdf", pdf, "books.csv", "./books.csv"} << books << QByteArray()
        << 2
        << QStringList{"rv61-plates: books.csv and ./books.csv are the same file; name it once\n"}
        << false;
    QTest::newRow("--ids-from passes over comments and blank lines")
        << QStringList{"--ids-from", "ids.txt", "--pdf", pdf, "books.csv"}
        << books + QStringList{"ids.txt", "# to make today\nhf12101a  # Persuasion\n\n   # none "
                                          "of these\nTf-12929a\n"}
        << QByteArray() << 0 << QStringList{"plates: 2 on 1 sheet(s)\n"} << true;
    QTest::newRow("--ids-from in Windows lines with a byte order mark")
        << QStringList{"--ids-from", "ids.txt", "--pdf", pdf, "books.csv"}
        << books + QStringList{"ids.txt", "\ufeffhf12101a\r\nTf-12929a\r\n"} << QByteArray() << 0
        << QStringList{"plates: 2 on 1 sheet(s)\n"} << true;
    QTest::newRow("--ids-from in old Mac lines: a problem names the line")
        << QStringList{"--ids-from", "ids.txt", "--pdf", pdf, "books.csv"}
        << books + QStringList{"ids.txt", "# list\rXf-12345a\rhf12101a\r"} << QByteArray() << 1
        << QStringList{"ids.txt:2: Xf-12345a: not in the catalogue\n"} << false;
    QTest::newRow("--ids-from: a problem names the file and the line")
        << QStringList{"--ids-from", "ids.txt", "--pdf", pdf, "books.csv", "twice.csv"}
        << books + twice + QStringList{"ids.txt", "# list\nXf-12345a\nhf12101a\n"} << QByteArray()
        << 1
        << QStringList{"ids.txt:2: Xf-12345a: not in the catalogue\n",
                       "ids.txt:3: hf-12101a: stands on several rows: books.csv:3 twice.csv:3\n"}
        << false;
}

void Rv61PlatesTest::catalogueChoice()
{
    run();
}

void Rv61PlatesTest::toolkitWarnings_data()
{
    QTest::addColumn<QString>("runtimeFolder"); // none when empty; else made open to all
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("shown");

    // The summary of a good run must not be cluttered by a message about the environment that
    // calls for no action.
    QTest::newRow("none without XDG_RUNTIME_DIR, as under cron or root")
        << QString() << "XDG_RUNTIME_DIR not set" << false;
    QTest::newRow("others still shown")
        << "runtime"
        << "QStandardPaths: wrong permissions on runtime directory" << true;
}

// Standard error holds the command's own lines, and Qt's only where they
// tell of something wrong.
void Rv61PlatesTest::toolkitWarnings()
{
    QFETCH(QString, runtimeFolder);
    QFETCH(QString, warning);
    QFETCH(bool, shown);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile catalogue(folder.filePath(QStringLiteral("one.csv")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("ID,Title\nTf-12929a,Emma\n");
    catalogue.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Taken out first in both rows, so that the value from the session running the test does not
    // reach the program.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtimeFolder.isEmpty()) {
        const QString runtime = folder.filePath(runtimeFolder);
        QVERIFY(QDir(folder.path()).mkdir(runtimeFolder));
        // Qt expects a runtime folder that its owner alone can use, 0700. The added read and
        // execute rights for others bring out its warning.
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    // Naming a PDF keeps the dry run from looking for a printer.
    process.start(m_program, {"--all", "--dry-run", "--pdf", "unused.pdf", "one.csv"});
    QVERIFY(process.waitForFinished(120000));
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 0, qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("plates: 1 on 1 sheet(s)")), qPrintable(error));
    QVERIFY2(error.contains(warning) == shown, qPrintable(error));
}

void Rv61PlatesTest::pdfContent_data()
{
    QTest::addColumn<QStringList>("arguments");
    // This and the offset repeat what the arguments say. The test works out the places from these
    // columns, so a change to an argument needs the same change here.
    QTest::addColumn<int>("startAt");
    QTest::addColumn<QPointF>("offset"); // mm

    QTest::newRow("the committed catalogue, rows 2-40")
        << QStringList{"--rows", "2-40", catalogueOds} << 1 << QPointF();
    QTest::newRow("a part-used sheet, moved for a printer")
        << QStringList{"--rows", "2-40", "--start-at", "5", "--offset", "1.5,-0.5", catalogueOds}
        << 5 << QPointF(1.5, -0.5);
    // The sheet has 4 x 10 labels and rows 2-41 are 40 books, so this row fills one sheet to its
    // last label.
    QTest::newRow("small labels with outlines")
        << QStringList{"--rows", "catalogue!2-41", "--labels", "3657", "--outline", catalogueOds}
        << 1 << QPointF();
}

// Every word inside a label, and each label holding its own plate's ID,
// in the order of the rows from the label --start-at names.
void Rv61PlatesTest::pdfContent()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, startAt);
    QFETCH(QPointF, offset);
    const QString pdf = m_folder.filePath(QStringLiteral("content.pdf"));
    const PlatesResult result = runPlates(arguments + QStringList{"--pdf", pdf});
    QVERIFY2(result.status == 0, qPrintable(result.error));
    const bool small = arguments.contains(QStringLiteral("3657"));
    // 3474: 3x8, 70x37 mm from 0,0.5; 3657: 4x10, 48.5x25.4 mm from 8,21.5.
    const int columns = small ? 4 : 3;
    const int perSheet = small ? 40 : 24;
    const QSizeF label = small ? QSizeF(48.5, 25.4) : QSizeF(70, 37);
    // The labels are centred on A4: 4 x 48.5 mm leaves 16 mm of 210, so 8 mm on the left, and 10 x
    // 25.4 mm leaves 43 mm of 297, so 21.5 mm at the top. The 3 x 8 sheet leaves 0 and 0.5 mm the
    // same way.
    const QPointF first = (small ? QPointF(8, 21.5) : QPointF(0, 0.5)) + offset;
    // Points to a millimetre: the word boxes are in points and the label sizes in millimetres.
    const double pt = 72 / 25.4;
    const QList<QStringList> rows = catalogueRows();
    const QList<Word> words = wordsOf(pdf);
    QVERIFY(!words.isEmpty());
    QMap<int, QStringList> textOfSlot; // by the plate's place among all labels
    for (const Word &word : words) {
        // On the 3 x 8 sheet a word centred 105 mm across and 55 mm down gives column int(105 /
        // 70) = 1 and row int(54.5 / 37) = 1, so place 1 x 3 + 1 = 4 on the first page. A centre
        // just left of the first label is also cut to column 0, and the box check below then fails
        // it.
        const int column = int((word.box.center().x() / pt - first.x()) / label.width());
        const int row = int((word.box.center().y() / pt - first.y()) / label.height());
        const QRectF box(
            QPointF(first.x() + column * label.width(), first.y() + row * label.height()) * pt,
            label * pt);
        // The centre picks the label, but the word's whole box must lie in it, so text running
        // over an edge is caught.
        QVERIFY2(box.contains(word.box), qPrintable(word.text));
        // Pages count from 0 here, so the places run on from one sheet to the next.
        textOfSlot[word.page * perSheet + row * columns + column] += word.text;
    }
    const int lastRow = small ? 41 : 40;
    // Rows 2 to 40 are 39 books and 2 to 41 are 40, and as many labels must hold text. A stray
    // word on an unused label, or a plate without text, changes the number.
    QCOMPARE(textOfSlot.size(), lastRow - 1);
    for (int rowNumber = 2; rowNumber <= lastRow; ++rowNumber) {
        // Places count from 0 and labels from 1: with --start-at 5 the book of row 2 is at place
        // 4.
        const int slot = startAt - 1 + rowNumber - 2;
        const QString id = rows.at(rowNumber - 1).first();
        // Without an ID the next check would look for the bare prefix and say nothing useful about
        // the plate.
        QVERIFY(!id.isEmpty());
        // The list is searched for an equal word, so prefix and ID must come out of the PDF as one
        // unbroken word.
        QVERIFY2(textOfSlot.value(slot).contains(QStringLiteral("LMV318-") + id),
                 qPrintable(textOfSlot.value(slot).join(u' ')));
    }
}

// An ID starting "ff" and a title with "ffi" are found in the PDF's text as
// they are written, not as ligatures.
void Rv61PlatesTest::textIsLetters()
{
    QFile catalogue(m_folder.filePath(QStringLiteral("ligatures.csv")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("ID,Title\nff-19412e,Effi Briest\n");
    // Closing writes out what QFile still holds back; the program is started right after and must
    // find the whole catalogue.
    catalogue.close();
    const QString pdf = m_folder.filePath(QStringLiteral("ligatures.pdf"));
    const PlatesResult result = runPlates({"--all", catalogue.fileName(), "--pdf", pdf});
    QVERIFY2(result.status == 0, qPrintable(result.error));
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(process.waitForFinished(120000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("LMV318-ff-19412e")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Effi Briest")), qPrintable(text));
}

// An Arabic title is drawn with its letters joined: the PDF, rendered, has
// as many marks of ink as Qt's own shaped drawing of it, and fewer than its
// letters set apart. The ID line's marks are counted on a plate without a
// title and taken off.
void Rv61PlatesTest::arabicJoined()
{
    const QString title = QStringLiteral("\u0623\u0644\u0641 \u0644\u064A\u0644\u0629 "
                                         "\u0648\u0644\u064A\u0644\u0629");
    constexpr int dpi = 300;
    QList<int> marks;
    // The first pass has the title and the second an empty one. Both write the same file names,
    // and opening for writing clears the old content.
    for (const QString &titled : {title, QString()}) {
        QFile catalogue(m_folder.filePath(QStringLiteral("arabic.csv")));
        QVERIFY(catalogue.open(QIODevice::WriteOnly));
        catalogue.write("ID,Title\nTf-12929a," + titled.toUtf8() + "\n");
        catalogue.close();
        QFile settings(m_folder.filePath(QStringLiteral("RV61ini.txt")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // Empty owner line and prefix leave the title and the ID as the text on the label, so that
        // the difference between the two passes is the title alone.
        settings.write("[BookPlate]\nFirstLine=\nPrefixSecondLine=\n");
        settings.close();
        // Removes the settings at the end of each pass, also when a check returns early. Left in
        // place, they would take the owner line and the prefix from the plates of later tests.
        const auto removeSettings = qScopeGuard([&] { settings.remove(); });
        const QString pdf = m_folder.filePath(QStringLiteral("arabic.pdf"));
        const PlatesResult result = runPlates({"--all", catalogue.fileName(), "--pdf", pdf});
        QVERIFY2(result.status == 0, qPrintable(result.error));
        QString failure;
        const QImage page = firstPage(pdf, dpi, &failure);
        QVERIFY2(!page.isNull(), qPrintable(failure));
        // The first label of the default sheet: 70x37 mm from 0,0.5 mm.
        const double perMillimetre = dpi / 25.4;
        // Cut to about 827 x 437 pixels at 300 dpi, so that marks outside the first label are not
        // counted.
        marks += inkMarks(page.copy(
            QRectF(0, 0.5 * perMillimetre, 70 * perMillimetre, 37 * perMillimetre).toRect()));
    }
    QFont shaped = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    shaped.setPointSize(12);
    QFont unshaped = shaped;
    // Without shaping, the letters are drawn in their separate forms and leave more marks. That is
    // the count a plate with unjoined letters would be near.
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    const int joined = referenceMarks(title, shaped, dpi);
    const int apart = referenceMarks(title, unshaped, dpi);
    // Checks the measure itself: unless the two drawings differ clearly, for instance because the
    // fonts here draw both alike, equal marks on the plate would prove nothing.
    QVERIFY2(apart >= joined + 5, qPrintable(QStringLiteral("%1 %2").arg(apart).arg(joined)));
    // The first count is title and ID, the last the ID alone.
    QCOMPARE(marks.first() - marks.last(), joined);
}

void Rv61PlatesTest::refusedTitles_data()
{
    QTest::addColumn<QByteArray>("word");
    // How often the word is repeated to make the title, so a huge cell need not be held in the
    // table.
    QTest::addColumn<qint64>("times");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("atOnce"); // refused before it is measured

    const QString tooLong =
        QStringLiteral("the title is too long for this label at 6 pt, even on 3 lines");
    // Looking for a font that has it loads every font there is, once.
    QTest::newRow("a script no installed font has, said once without Qt's warnings")
        << QByteArray("\u0932\u093E\u0932\u093E ") << qint64(3)
        << "the title holds a character no installed font can draw (U+0932)" << false;
    QTest::newRow("64,000 words") << QByteArray("ab ") << qint64(64000) << tooLong << true;
    // The word with its blank is 5 bytes, so this makes 41,943,040 words.
    QTest::newRow("a 200 MiB cell")
        << QByteArray("word ") << qint64(200 * 1024 * 1024 / 5) << tooLong << true;
}

// A title that cannot be drawn is refused once, on its own line, and a long
// one as soon as the catalogue is read: a run that refuses it takes little
// longer than one that reads the same catalogue for a book it lacks.
void Rv61PlatesTest::refusedTitles()
{
    QFETCH(QByteArray, word);
    QFETCH(qint64, times);
    QFETCH(QString, refusal);
    QFETCH(bool, atOnce);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile catalogue(folder.filePath(QStringLiteral("titles.csv")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("ID,Title\nTf-12929a,\"");
    // The title is written in pieces of at most 65,536 words, so the test never holds 200 MiB
    // itself. The largest row takes 640 pieces; 3 or 64,000 words fit in one.
    const QByteArray piece = word.repeated(int(std::min<qint64>(times, 1 << 16)));
    for (qint64 written = 0; written < times; written += 1 << 16) {
        // The last piece is cut to the words still to come. The comparison with the number of
        // bytes catches a full disk, which would otherwise make the title shorter.
        const qint64 count = std::min<qint64>(times - written, 1 << 16);
        QVERIFY(catalogue.write(piece.left(count * word.size())) == count * word.size());
    }
    catalogue.write("\"\n");
    catalogue.close();
    QElapsedTimer timer;
    timer.start();
    // This run has to read the whole catalogue before it can say that the ID is missing, and it
    // does not set the title.
    const PlatesResult lacking =
        runPlates({"--id", "Uf-12929b", "--dry-run", "--pdf", "unused.pdf", catalogue.fileName()});
    // restart() gives the time so far and starts again from zero, so the second run is timed
    // alone.
    const qint64 reading = timer.restart();
    QVERIFY2(lacking.error.contains(QStringLiteral("Uf-12929b")), qPrintable(lacking.error));
    const PlatesResult result =
        runPlates({"--all", "--dry-run", "--pdf", "unused.pdf", catalogue.fileName()});
    const qint64 refusing = timer.elapsed();
    QCOMPARE(result.status, 1);
    const QString line =
        catalogue.fileName() + QStringLiteral(":2: Tf-12929a: refused: ") + refusal + u'\n';
    QVERIFY2(result.error.contains(line), qPrintable(result.error.left(4000)));
    // The summary must not use the word again, nor may the refusal be repeated for each word or
    // line of the title.
    QCOMPARE(result.error.count(QStringLiteral("refused")), 1);
    QVERIFY2(!result.error.contains(QStringLiteral("OpenType")),
             qPrintable(result.error.left(4000)));
    // The fixed second covers small files, where starting the program outweighs reading. With 300
    // ms of reading the limit is 1,600 ms.
    QVERIFY2(!atOnce || refusing < 2 * reading + 1000,
             qPrintable(QStringLiteral("%1 ms, reading alone %2 ms").arg(refusing).arg(reading)));
}

void Rv61PlatesTest::listLabels_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QByteArray>("userTemplate"); // a template file of the user's; none when empty
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines"); // parts of standard output, in order
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("error"); // standard error

    const QString system = QStringLiteral(RV61_LABEL_DATA "/libglabels-3.0/templates/"
                                                          "testa-templates.xml");
    // A template with one sheet on it. %1 and %2 are its brand and part, and %3 is the number of
    // labels across; there are 5 down.
    const QByteArray mine = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="%1" part="%2" size="A4" description="My own">
    <Label-rectangle id="0" width="100mm" height="50mm">
      <Layout nx="%3" ny="5" x0="" dx="100mm" dy="50mm"/>
    </Label-rectangle>
  </Template>
</Glabels-templates>
)";
    // Works on a copy, so that the pattern keeps its marks for the next row.
    const auto user = [&](const char *brand, const char *part, const char *columns) {
        return QByteArray(mine).replace("%1", brand).replace("%2", part).replace("%3", columns);
    };
    // Without words the list has brands and totals, so a part such as T-100 must not appear. The
    // label count in the last message is 99999 x 99999, more than 32 bits hold, so the count must
    // be made in a wider type to come out right.
    QTest::newRow("the brands and their counts, and what is left out")
        << QStringList() << QByteArray() << 0
        << QStringList{"BRAND",
                       "Altra",
                       " 1\n",
                       "Avery",
                       "Testa",
                       " 7\n",
                       "Zweckform",
                       " 3\n",
                       "\nLeft out of the label database:\n",
                       "Testa T-700 (" + system + "): its width \"70 furlongs\" is no length\n",
                       "Testa T-800 (" + system + "): it has 9999800001 labels, more than 10000\n"}
        << QStringList{"T-100"} << QString();
    // A sheet has to match both words: T-300 is of this brand too, yet is left out. The blanks are
    // part of the expected text, so a change of column width fails here.
    QTest::newRow("the sheets the words find, any case, and their files")
        << QStringList{"TESTA", "labels"} << QByteArray() << 0
        << QStringList{"BRAND",
                       "Testa        T-100        Address labels                     A4         24 "
                       "    70.0 x 37.0                    " +
                           system + "\n",
                       "Testa        T-101        Address labels",
                       "Testa        T 200        Shipping labels                    US Letter  10 "
                       "    101.6 x 50.8",
                       "Testa        T-500        Round labels                       A4         -  "
                       "    40.0 x 40.0, round: not drawn",
                       "Testa        T-600        CD labels"}
        << QStringList{"T-300", "T-400", "Altra"} << QString();
    QTest::newRow("a built-in sheet the database lacks")
        << QStringList{"3657"} << QByteArray() << 0
        << QStringList{"Zweckform    3657         built in"} << QStringList{"3474"} << QString();
    // Two across and 5 down make the 10 labels shown. The system's sheet moves to the list of
    // those left out, and the last column makes sure its own line with 24 labels is gone. The
    // paths start with / because the temporary folder's name is not known beforehand.
    QTest::newRow("a user's sheet first, in place of the system's of its name")
        << QStringList{"T-100"} << user("Testa", "T-100", "2") << 0
        << QStringList{"Testa        T-100        My own                             A4         10 "
                       "    100.0 x 50.0                   /",
                       "/libglabels/templates/mine.template\n", "Altra        T-100",
                       "\nLeft out of the label database:\nTesta T-100 (" + system +
                           "): replaced by the one of the same brand and part in /"}
        << QStringList{"24     70.0 x 37.0                    " + system} << QString();
    // With its one match left out there is no table, so the heading must be missing too, but the
    // run still counts as a success.
    QTest::newRow("a user's sheet left out, with its reason")
        << QStringList{"mine"} << user("Mine", "M-9", "-5") << 0
        << QStringList{"Left out of the label database:\nMine M-9 (/",
                       "mine.template): its nx \"-5\" is no count of labels\n"}
        << QStringList{"BRAND"} << QString();
    QTest::newRow("words that match no sheet")
        << QStringList{"nomatchword"} << QByteArray() << 1 << QStringList() << QStringList{"BRAND"}
        << "rv61-plates: no sheet matches \"nomatchword\" (see --list-labels)\n";
}

// Standard output of --list-labels, from the test's own label database, a
// template of the user's, and the built-in table.
void Rv61PlatesTest::listLabels()
{
    QFETCH(QStringList, words);
    QFETCH(QByteArray, userTemplate);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);
    QFETCH(QString, error);
    const QDir folder(m_folder.path());
    // This is libglabels/templates below XDG_CONFIG_HOME, which the setup has pointed at this
    // folder.
    QVERIFY(folder.mkpath(QStringLiteral("libglabels/templates")));
    QFile user(folder.filePath(QStringLiteral("libglabels/templates/mine.template")));
    // Set before the file is written, so it is removed however the test ends. A template left here
    // would add a sheet to the next row's list.
    const auto removeUser = qScopeGuard([&] { user.remove(); });
    if (!userTemplate.isEmpty()) {
        QVERIFY(user.open(QIODevice::WriteOnly));
        QCOMPARE(user.write(userTemplate), userTemplate.size());
        user.close();
    }
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.start(m_program, QStringList{"--list-labels"} + words);
    QVERIFY(process.waitForFinished(120000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // The notes of the files that cannot be read (the test database's own
    // with a DTD) aside.
    QStringList errors = QString::fromUtf8(process.readAllStandardError()).split(u'\n');
    // Splitting leaves an empty last piece after the final newline and joining puts the newline
    // back, so what remains can be compared with the expected text exactly.
    errors.removeIf([](const QString &line) { return line.startsWith(u"rv61-plates: note: "); });
    QCOMPARE(errors.join(u'\n'), error);
    QCOMPARE(process.exitCode(), status);
    qsizetype from = 0;
    for (const QString &part : lines) {
        const qsizetype at = output.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("'%1' not in:\n%2").arg(part, output)));
        from = at + part.size();
    }
    // These are looked for in the whole output, wherever the ordered parts ended.
    for (const QString &part : absent)
        QVERIFY2(!output.contains(part), qPrintable(output));
}

void Rv61PlatesTest::databaseRead_data()
{
    QTest::addColumn<QString>("labels");
    QTest::addColumn<bool>("read");

    QTest::newRow("a sheet by its numbers reads none of it") << "3x8:70x37mm" << false;
    QTest::newRow("a sheet by its name reads it") << "Testa T-100" << true;
}

// Which files a run opens, as strace (package strace) sees them.
void Rv61PlatesTest::databaseRead()
{
    QFETCH(QString, labels);
    QFETCH(bool, read);
    QFile catalogue(m_folder.filePath(QStringLiteral("one.csv")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("ID,Title\nTf-12929a,Emma\n");
    catalogue.close();
    const QString trace = m_folder.filePath(QStringLiteral("opened.txt"));
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    // LeakSanitizer cannot run under ptrace and would fail a sanitized build's
    // run; what this counts is the files opened, not leaks.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Added after the options already set, which are kept. The colon separates options, and an
    // empty one before it does no harm.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(environment);
    // -f also follows threads and child processes, which may be the ones to open files. -o sends
    // the trace to a file, apart from the program's own messages.
    process.start(QStringLiteral("strace"),
                  {"-f", "-qq", "-e", "trace=open,openat,openat2", "-o", trace, m_program, "--all",
                   "--dry-run", "--pdf", "unused.pdf", "--labels", labels, catalogue.fileName()});
    QVERIFY(process.waitForFinished(120000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QFile opened(trace);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    const QByteArray calls = opened.readAll();
    // Proves that the trace caught the program's files. With an empty trace the row that expects
    // no database would pass for nothing.
    QVERIFY(calls.contains("one.csv"));
    QCOMPARE(calls.contains("testa-templates.xml"), read);
    // Also covers folders: a search through the template folders would show even if no template
    // were opened.
    QCOMPARE(calls.contains("libglabels"), read);
}

void Rv61PlatesTest::barcodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("symbology"); // as zbarimg names it

    QTest::newRow("QR code") << "qr"
                             << "QR-Code";
    QTest::newRow("Code 128") << "code128"
                              << "CODE-128";
}

// Each label cut out of the page at 300 dpi decodes to its own plate's ID:
// a whole page of small codes is not read reliably in one go.
void Rv61PlatesTest::barcodes()
{
    QFETCH(QString, code);
    QFETCH(QString, symbology);
    const QString pdf = m_folder.filePath(QStringLiteral("codes.pdf"));
    const PlatesResult result =
        runPlates({"--rows", "2-40", "--code", code, "--pdf", pdf, catalogueOds});
    QVERIFY2(result.status == 0, qPrintable(result.error));
    // pdftoppm adds the page number and the ending to this name, giving codes-1.png and
    // codes-2.png.
    const QString pages = m_folder.filePath(QStringLiteral("codes"));
    QCOMPARE(
        QProcess::execute(QStringLiteral("pdftoppm"), {"-r", "300", "-png", "-gray", pdf, pages}),
        0);
    const QList<QStringList> rows = catalogueRows();
    // Pixels to a millimetre, about 11.8.
    const double pixels = 300 / 25.4;
    for (int rowNumber = 2; rowNumber <= 40; ++rowNumber) {
        const int slot = rowNumber - 2;
        // Row 30 is place 28: 28 / 24 + 1 is page 2, and 28 % 24 = 4 is column 1 and row 1, so the
        // label starts 70 mm across and 37.5 mm down.
        const QImage page(pages + QStringLiteral("-%1.png").arg(slot / 24 + 1));
        QVERIFY(!page.isNull());
        // 3474: 3x8 labels of 70x37 mm from 0,0.5 mm.
        const QRectF label(QPointF((slot % 24 % 3) * 70, 0.5 + (slot % 24 / 3) * 37) * pixels,
                           QSizeF(70, 37) * pixels);
        const QString cut = m_folder.filePath(QStringLiteral("label.png"));
        QVERIFY(page.copy(label.toRect()).save(cut));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {"-q", cut});
        QVERIFY(zbar.waitForFinished(120000));
        const QString decoded = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
        // zbarimg writes the kind of code, a colon and the content. Comparing the whole output
        // also fails a label on which it finds a second code or none.
        QCOMPARE(decoded, symbology + u':' + rows.at(rowNumber - 1).first());
    }
}

// An interrupt while the sheets are written ends the run with status 130,
// leaving neither the PDF nor its temporary file.
void Rv61PlatesTest::interrupt()
{
    const QString big = m_folder.filePath(QStringLiteral("big.csv"));
    QFile catalogue(big);
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("ID,Title\n");
    // Far more sheets than can be written before the signal comes; an ID
    // on two rows would make none.
    for (const QByteArray &id : distinctIds(10000))
        catalogue.write(id + ",A book of the shelves\n");
    catalogue.close();
    const QDir folder(m_folder.path());
    // Taken after the catalogue is written, so that the list at the end must be the same, with
    // big.csv in it.
    const QStringList before = folder.entryList(QDir::Files);

    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    // At 24 labels to a sheet, 10,000 books need 417 sheets, and drawing a code on each label adds
    // to the work.
    process.start(m_program, {"--all", "--code", "qr", "--pdf", "big.pdf", big});
    QVERIFY(process.waitForStarted(120000));
    QByteArray error;
    QDeadlineTimer deadline(std::chrono::minutes(5));
    // Also ends when the program stops by itself or after five minutes, and the check below then
    // shows what it has said.
    while (!error.contains("sheet 1 of") && !deadline.hasExpired() &&
           process.state() == QProcess::Running) {
        // Waits at most a second before the text is looked at again.
        process.waitForReadyRead(1000);
        error += process.readAllStandardError();
    }
    QVERIFY2(error.contains("sheet 1 of"), error.constData());
    // SIGINT is what Ctrl+C sends. QProcess::terminate() would send SIGTERM instead.
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(300000));
    error += process.readAllStandardError();
    // A process ended by the signal itself would be a crash exit to Qt. A normal exit with 130,
    // which is 128 + 2, shows that the program caught the signal and finished in its own way.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    QVERIFY2(error.contains("interrupted; big.pdf is left as it was"), error.constData());
    QCOMPARE(folder.entryList(QDir::Files), before);
    QVERIFY(QFile::remove(big));
}

// A bar under the progress lines on a terminal (here the pseudo-terminal
// of script, package util-linux), and none in a file.
void Rv61PlatesTest::progressBar()
{
    // Label 24 is the last of the sheet, so the first book goes there and the second opens another
    // sheet: two books are enough for two steps of the bar.
    const QStringList arguments{"--rows", "2-3",     "--start-at", "24",
                                "--pdf",  "bar.pdf", catalogueOds};
    QProcess terminal;
    terminal.setWorkingDirectory(m_folder.path());
    QStringList command{m_program};
    // script hands the command to a shell, and the quotes keep each argument whole. They work as
    // long as no argument has a quote of its own.
    for (const QString &argument : arguments)
        command += u'\'' + argument + u'\'';
    // -e passes on the program's exit status, which the next check needs, -q drops script's own
    // lines, and the record of the session goes to /dev/null.
    terminal.start(QStringLiteral("script"),
                   {"-qec", command.join(u' '), QStringLiteral("/dev/null")});
    QVERIFY(terminal.waitForFinished(120000));
    QCOMPARE(terminal.exitCode(), 0);
    const QByteArray shown = terminal.readAllStandardOutput();
    // One of two sheets fills 15 of 30 places. The return and the erase code must come straight
    // after the bar, so that the next line of progress replaces it and is not written behind it.
    QVERIFY2(shown.contains("sheet 1 of 2: ") && shown.contains("[###############...............] "
                                                                "1/2 sheets\r\033[Ksheet 2 of 2"),
             shown.constData());
    // The same arguments with standard error read by the test and not shown on a terminal: the
    // lines of progress stay, but no escape codes may be among them.
    const PlatesResult result = runPlates(arguments);
    QCOMPARE(result.status, 0);
    QVERIFY(result.error.contains(QStringLiteral("sheet 2 of 2: ")));
    QVERIFY(!result.error.contains(u'\033'));
}

// Whichever way --pdf names a file read, that file is left as it was.
void Rv61PlatesTest::pdfNeverAnInput_data()
{
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("link"); // "symbolic" or "hard" makes pdf a link to the catalogue

    QTest::newRow("the catalogue's own path") << "victim.csv"
                                              << "";
    // Goes through a folder that exists, so the path is valid and leads back to the catalogue.
    // Comparing names as text would not notice.
    QTest::newRow("another path") << "./sub/../victim.csv"
                                  << "";
    QTest::newRow("a symbolic link") << "link.pdf"
                                     << "symbolic";
    QTest::newRow("a hard link") << "link.pdf"
                                 << "hard";
    QTest::newRow("the list of --ids-from") << "ids.txt"
                                            << "";
}

void Rv61PlatesTest::pdfNeverAnInput()
{
    QFETCH(QString, pdf);
    QFETCH(QString, link);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Needed by the row whose path goes through sub.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    const QByteArray catalogue("ID,Title\nTf-12929a,Emma\n");
    const QString victim = folder.filePath(QStringLiteral("victim.csv"));
    // Both inputs are there in every row, so one command line serves for them all, and only the
    // name after --pdf changes.
    for (const QString &name : {victim, folder.filePath(QStringLiteral("ids.txt"))}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name == victim ? catalogue : QByteArray("Tf-12929a\n"));
    }
    const QByteArray linkPath = QFile::encodeName(folder.filePath(QStringLiteral("link.pdf")));
    // The target is a bare name, which is looked up from the folder the link is in.
    if (link == u"symbolic")
        QCOMPARE(::symlink("victim.csv", linkPath.constData()), 0);
    if (link == u"hard")
        QCOMPARE(::link(QFile::encodeName(victim).constData(), linkPath.constData()), 0);

    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.start(m_program, {QStringLiteral("--ids-from"), QStringLiteral("ids.txt"),
                              QStringLiteral("--pdf"), pdf, QStringLiteral("victim.csv")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("which it would overwrite"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Writing through either kind of link would show in this content.
    QCOMPARE(file.readAll(), catalogue);
}

// The titles on the plates are decoded as the whole file tells, a file of
// mixed encodings is named with its places, a place is what --rows takes,
// and "-" reads standard input, a spreadsheet too.
void Rv61PlatesTest::catalogueText_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("catalogue"); // written to books.csv
    // Empty means that the program reads books.csv by its name.
    QTest::addColumn<QString>("input");        // "pipe" or "file" (books.csv) on standard input
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("error");  // parts of standard error, in order
    QTest::addColumn<QStringList>("titles"); // in the PDF's text, in order; none for no PDF

    const QStringList all{"--all", "--pdf", "text.pdf", "books.csv"};
    // Two accented letters are proper UTF-8 and one byte in the notes is not. The titles must not
    // suffer from the stray byte.
    QTest::newRow("a stray byte in a note of UTF-8 keeps the accents")
        << all
        << QByteArray("ID,Title,Notes\nTf-12929a,Les Mis\xC3\xA9rables,caf\xE9 stain\n"
                      "hf12101a,\xC3\x89mile,\n")
        << "" << 0
        << QStringList{"rv61-plates: warning: books.csv: mixed encodings: read as UTF-8, but 1 "
                       "byte is not UTF-8: books.csv:2\n"}
        << QStringList{"Les Mis\u00e9rables", "\u00c9mile"};
    // The byte 96 is an en dash in Windows-1252 but a control character in ISO 8859-1, so the
    // second title tells the two apart.
    QTest::newRow("Windows-1252")
        << all
        << QByteArray("ID;Title\r\nTf-12929a;Les Mis\xE9rables\r\nhf12101a;\xC9mile \x96 2\r\n")
        << "" << 0 << QStringList() << QStringList{"Les Mis\u00e9rables", "\u00c9mile \u2013 2"};
    // The other way round: two single bytes speak for Windows-1252 and one character for UTF-8.
    // The reading chosen holds for the whole file.
    QTest::newRow("Windows-1252 with a UTF-8 character")
        << all
        << QByteArray("ID;Title;Notes\nTf-12929a;Les Mis\xE9rables;\xC3\xA9\nhf12101a;Na\xEFve;\n")
        << "" << 0
        << QStringList{"rv61-plates: warning: books.csv: mixed encodings: read as Windows-1252, "
                       "but "
                       "1 character is UTF-8: books.csv:2\n"}
        << QStringList{"Les Mis\u00e9rables", "Na\u00efve"};
    const QByteArray multiline("ID,Title,Notes\nTf-12929a,Emma,\"signed,\nfirst edition\"\n"
                               "hf12101a,Persuasion,\"two\nlines\nof notes\"\nTf-12929b,Typo,\n");
    QTest::newRow("a bad ID is chosen by the line of its place")
        << QStringList{"--rows", "7-7", "--pdf", "text.pdf", "books.csv"} << multiline << "" << 1
        << QStringList{"books.csv:7: Tf-12929b: bad: the check character should be U, not T",
                       "nothing made"}
        << QStringList();
    QTest::newRow("--rows counts the lines records start on")
        << QStringList{"--rows", "4", "--pdf", "text.pdf", "books.csv"} << multiline << "" << 0
        << QStringList{"plates: 1 on 1 sheet(s)"} << QStringList{"Persuasion"};
    QTest::newRow("lines inside a record choose nothing")
        << QStringList{"--rows", "5-6", "--pdf", "text.pdf", "books.csv"} << multiline << "" << 1
        << QStringList{"--rows 5-6: these lines of books.csv lie inside the record that starts "
                       "on line 4; --rows 4 chooses it",
                       "no plate to make"}
        << QStringList();
    QTest::newRow("text on standard input")
        << QStringList{"--all", "--pdf", "text.pdf", "-"}
        << QByteArray("ID,Title\nTf-12929a,Les Mis\xC3\xA9rables\n") << "pipe" << 0
        << QStringList{"columns: (standard input): IDs in A (\"ID\"), titles in B (\"Title\")",
                       "sheet 1 of 1: (standard input):2 to (standard input):2"}
        << QStringList{"Les Mis\u00e9rables"};
    // Read here because standard input must get the workbook's bytes unchanged.
    QFile ods(catalogueOds);
    QTest::newRow(".ods on standard input")
        << QStringList{"--rows", "2-3", "--pdf", "text.pdf", "-"}
        << (ods.open(QIODevice::ReadOnly) ? ods.readAll() : QByteArray()) << "pipe" << 0
        << QStringList{"columns: (standard input):catalogue: IDs in C (\"Book ID\"), titles in B "
                       "(\"Title\")"}
        << QStringList{"Middlemarch", "Les Mis\u00e9rables"};
    // The program sees \"-\" and no name for its input, so it has to recognise the open file
    // itself as the one --pdf names.
    QTest::newRow("--pdf is the file on standard input")
        << QStringList{"--all", "--pdf", "books.csv", "-"}
        << QByteArray("ID,Title\nTf-12929a,Emma\n") << "file" << 2
        << QStringList{"--pdf books.csv is (standard input), which it would overwrite"}
        << QStringList();
}

void Rv61PlatesTest::catalogueText()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, catalogue);
    QFETCH(QString, input);
    QFETCH(int, status);
    QFETCH(QStringList, error);
    QFETCH(QStringList, titles);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("books.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(catalogue), catalogue.size());
    file.close();

    QProcess process;
    process.setWorkingDirectory(folder.path());
    // Must be set before the start to have any effect.
    if (input == u"file")
        process.setStandardInputFile(path);
    process.start(m_program, arguments);
    QVERIFY(process.waitForStarted());
    if (input == u"pipe")
        process.write(catalogue);
    // Tells the program that its input has ended, once what was written has gone out. Without it a
    // run that reads standard input to its end would wait until the time limit.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(120000));
    const QString said = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == status, qPrintable(said));
    qsizetype from = 0;
    for (const QString &part : error) {
        const qsizetype at = said.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("'%1' not in:\n%2").arg(part, said)));
        from = at + part.size();
    }
    // A warning must appear just when the row expects one, so the rows without one also prove that
    // a well-formed file is read in silence.
    const bool warned = std::any_of(error.cbegin(), error.cend(), [](const QString &part) {
        return part.contains(QStringLiteral("warning:"));
    });
    QVERIFY2(said.contains(QStringLiteral("warning:")) == warned, qPrintable(said));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), catalogue);

    const QString pdf = folder.filePath(QStringLiteral("text.pdf"));
    // A row that lists no titles is one that must not leave a PDF.
    QCOMPARE(QFile::exists(pdf), !titles.isEmpty());
    if (titles.isEmpty())
        return;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(120000));
    const QString written = QString::fromUtf8(text.readAllStandardOutput());
    // Starts afresh for the PDF's text; until here it was a place in the error text.
    from = 0;
    for (const QString &title : titles) {
        const qsizetype at = written.indexOf(title, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("'%1' not in:\n%2").arg(title, written)));
        from = at + title.size();
    }
}

// The fonts and pictures used in arabicJoined need a GUI application object, which this main makes
// when the test is built with Qt Gui.
QTEST_MAIN(Rv61PlatesTest)
#include "tst_rv61plates.moc"
