/*
 * Writes small text catalogues to disk, reads them through CatalogueReader and compares what
 * arrives, row by row, with what a table of cases expects. Text goes through open() and then twice
 * through readRows() on the same reader, so numbers, titles and warnings must hold on a second
 * pass too. Spreadsheets go through the static readSpreadsheet() from ready fixture files, with
 * both settings for merged cells. QtTest calls a slot ending in _data first to fill the table,
 * then runs the slot of the same name once for each row.
 */
#include "catalogue/cataloguereader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Text catalogues as the reader gives them to both commands: rows numbered
// by the line they start on, titles decoded as the whole file tells, and a
// file of mixed encodings named with its places.
class CatalogueReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void readText_data();
    void readText();
    void readSpreadsheet_data();
    void readSpreadsheet();
};

void CatalogueReaderTest::readText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("titles"); // column B of each row
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("a stray byte in a note of UTF-8")
        << QByteArray("ID,Title,Notes\nTf-12929a,Les Mis\xC3\xA9rables,caf\xE9 stain\n"
                      "hf12101a,\xC3\x89mile,\n")
        << QList<int>{1, 2, 3} << QStringList{"Title", "Les Mis\u00e9rables", "\u00c9mile"}
        << QStringList{"books.csv: mixed encodings: read as UTF-8, but 1 byte is not UTF-8: "
                       "books.csv:2"};
    // High bytes without any UTF-8 character among them are no mixture: the file reads as
    // Windows-1252 and no warning is expected.
    QTest::newRow("Windows-1252")
        << QByteArray("ID;Title\r\nTf-12929a;Les Mis\xE9rables\r\nhf12101a;\x80 \x96 \xC9mile\r\n")
        << QList<int>{1, 2, 3}
        << QStringList{"Title", "Les Mis\u00e9rables", "\u20ac \u2013 \u00c9mile"} << QStringList();
    // The reverse of the first case: two lone bytes, E9 and EF, against one UTF-8 character, so
    // Windows-1252 is chosen and the character is what the warning counts.
    QTest::newRow("Windows-1252 with a UTF-8 character")
        << QByteArray("ID;Title;Notes\nTf-12929a;Les Mis\xE9rables;\xC3\xA9\nhf12101a;Na\xEFve;\n")
        << QList<int>{1, 2, 3} << QStringList{"Title", "Les Mis\u00e9rables", "Na\u00efve"}
        << QStringList{"books.csv: mixed encodings: read as Windows-1252, but 1 character is "
                       "UTF-8: books.csv:2"};
    QTest::newRow("records of several lines, by the line each starts on")
        << QByteArray("ID,Title,Notes\r\nTf-12929a,Emma,\"signed,\r\nfirst edition\"\r\n"
                      "hf12101a,Persuasion,\"two\nlines \xE9\nof notes \xE8\"\n"
                      "Tf-12929b,Mis\xC3\xA9rables \xC3\xA9\xC3\xA9,\n")
        << QList<int>{1, 2, 4, 7}
        << QStringList{"Title", "Emma", "Persuasion", "Mis\u00e9rables \u00e9\u00e9"}
        << QStringList{"books.csv: mixed encodings: read as UTF-8, but 2 bytes are not UTF-8: "
                       "books.csv:4"};
    // There is no UTF-8 character to count here, but the mark settles the encoding: the lone E9
    // becomes U+FFFD instead of being read as Windows-1252.
    QTest::newRow("after a byte order mark, UTF-8 with a stray byte")
        << QByteArray("\xEF\xBB\xBFID,Title\nTf-12929a,Caf\xE9\n") << QList<int>{1, 2}
        << QStringList{"Title", "Caf\ufffd"}
        << QStringList{"books.csv: mixed encodings: read as UTF-8, but 1 byte is not UTF-8: "
                       "books.csv:2"};

    // Longer than the pieces the file is read in, so that characters, CR
    // LFs and records are cut between them somewhere.
    QString many = QStringLiteral("ID,Title\r\n");
    // The header is row 1, so the generated rows carry on from 2 and the row numbers equal the
    // line numbers.
    QList<int> numbers{1};
    QStringList titles{QStringLiteral("Title")};
    for (int row = 2; row < 12000; ++row) {
        // The euro sign takes three bytes in UTF-8, and U+1D11E takes four there and a surrogate
        // pair in UTF-16, so a cut can fall inside a character in both encodings.
        titles += QStringLiteral("Caf\u20ac \U0001D11E %1").arg(row);
        many += QStringLiteral("Tf-12929a,%1\r\n").arg(titles.last());
        numbers += row;
    }
    QTest::newRow("UTF-8 of many pieces") << many.toUtf8() << numbers << titles << QStringList();
    QByteArray utf16("\xFF\xFE");
    // size() counts 16-bit units, not characters, so twice that is the length in bytes.
    utf16 += QByteArray(reinterpret_cast<const char *>(many.utf16()), many.size() * 2);
    QTest::newRow("UTF-16 of many pieces") << utf16 << numbers << titles << QStringList();
}

void CatalogueReaderTest::readText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, warnings);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The reader is given the bare name, and the expected warnings begin with that same
    // "books.csv:"; a full path would bring the random folder name into them.
    QVERIFY(QDir::setCurrent(folder.path()));
    QFile file(QStringLiteral("books.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    // Closing flushes the buffered bytes, so the reader finds the whole file.
    file.close();

    CatalogueReader reader;
    QList<int> read;
    QStringList readTitles;
    QStringList sheets;
    QVERIFY2(reader.open(QStringLiteral("books.csv")) &&
                 reader.readRows([&](const QString &sheet, const CatalogueRow &row) {
                     // Text has no sheets, so an empty name is expected with each row.
                     sheets += sheet;
                     read += row.number;
                     readTitles += row.cell(1);
                 }),
             qPrintable(reader.error()));
    QCOMPARE(sheets, QStringList(read.size(), QString()));
    QCOMPARE(read, numbers);
    QCOMPARE(readTitles, titles);
    QCOMPARE(reader.warnings(), warnings);

    // Read again, as rv61-plates does to choose the rows: alike, and warned
    // of once.
    QList<int> again;
    QVERIFY2(reader.readRows([&](const QString &, const CatalogueRow &row) {
        again += row.number;
        // value() gives an empty string past the end, so a surplus row fails the comparison
        // instead of running off the list.
        QCOMPARE(row.cell(1), titles.value(again.size() - 1));
    }),
             qPrintable(reader.error()));
    QCOMPARE(again, numbers);
    QCOMPARE(reader.warnings(), warnings);
}

// Spreadsheets as both commands get them: a formula without its value marked
// on its row; a title merged over volumes in each of them, or, for a scan of
// the text, once.
void CatalogueReaderTest::readSpreadsheet_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("merges");
    QTest::addColumn<QStringList>("rows"); // NUMBER: cells joined by "|", formulas' columns

    using Merges = CatalogueReader::Merges;
    // Cell A4 holds a formula with no stored value: its cell reads as empty and its column,
    // counted from 0, is listed in the row's formulas.
    QTest::newRow("openpyxl's formula")
        << "openpyxl-formula.xlsx" << int(Merges::Spread)
        << QStringList{"1: ID|Title", "2: Tf-12929a|Les Mis\u00e9rables", "3: Tf-12929b|Emma",
                       "4: |Persuasion formulas 0"};
    // Rows 5 and 6 end after the title: no empty third cell is expected for them.
    const QStringList volumes{"1: ID|Title|Volume",
                              "2: Tf-12929a|War and Peace|1",
                              "3: Uf-12929b|War and Peace|2",
                              "4: Tf-17929b|War and Peace|3",
                              "5: Tf-12921b|Emma",
                              "6: Tf-12929b|Persuasion"};
    // As written, the merged title stays in row 2 alone, and rows 3 and 4 keep an empty cell in
    // its place so that the volume is still the third.
    QStringList asWritten = volumes;
    asWritten[2] = QStringLiteral("3: Uf-12929b||2");
    asWritten[3] = QStringLiteral("4: Tf-17929b||3");
    for (const char *fixture : {"volumes.ods", "volumes.xlsx", "volumes.fods", "volumes.xml"}) {
        QTest::addRow("%s, merges spread", fixture) << fixture << int(Merges::Spread) << volumes;
        QTest::addRow("%s, as written", fixture) << fixture << int(Merges::AsWritten) << asWritten;
    }
}

void CatalogueReaderTest::readSpreadsheet()
{
    QFETCH(QString, fixture);
    QFETCH(int, merges);
    QFETCH(QStringList, rows);

    QStringList read;
    QString error;
    QVERIFY2(CatalogueReader::readSpreadsheet(
                 QFile::encodeName(QStringLiteral(RV61_CATALOGUE_FIXTURES "/") + fixture), 1024,
                 [&read](const QString &sheet, const CatalogueRow &row) {
                     QCOMPARE(sheet, QStringLiteral("Books"));
                     // Each row is flattened to one string in the notation of the table, so a
                     // failure shows number, cells and formulas together.
                     QString shown =
                         QString::number(row.number) + QStringLiteral(": ") + row.cells.join(u'|');
                     for (const int column : row.formulas)
                         shown += QStringLiteral(" formulas ") + QString::number(column);
                     read += shown;
                 },
                 error, CatalogueReader::Merges(merges)),
             qPrintable(error));
    QCOMPARE(read, rows);
}

// The tests need an event loop at most, not a display. The .moc include after it is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(CatalogueReaderTest)
#include "tst_cataloguereader.moc"
