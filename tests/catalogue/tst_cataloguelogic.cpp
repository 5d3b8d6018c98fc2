/*
 * Checks how raw bytes become text, how text becomes records with line numbers, and how a table of
 * records yields the columns of IDs and titles. Tests come as pairs of slots: the one ending in
 * _data lays out rows of input and expected result, and its partner fetches one row at a time and
 * compares. The stages are tested apart, so the column tests start from ready-made records and not
 * from the reader's output. The encoding and reader tests also feed the same input cut at
 * different places, because the result must not depend on how the input arrives.
 */
#include "catalogue/columnchoice.h"
#include "catalogue/delimitedreader.h"
#include "catalogue/textencoding.h"

#include "tests/support/cataloguetables.h"

#include <QTest>

// The parts of the catalogue reader that need no files: the encoding of a
// text, the delimited reader and the choice of columns.
class CatalogueLogicTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs these by name: textEncoding_data() fills the table, then textEncoding() runs
    // once for each row. Renaming one without the other leaves the test without its rows.
    void textEncoding_data();
    void textEncoding();
    void delimitedReader_data();
    void delimitedReader();
    void delimitedReaderInPieces_data();
    void delimitedReaderInPieces();
    void columnChoice_data();
    void columnChoice();
    void columnDescription_data();
    void columnDescription();
};

namespace {

using Records = QList<QStringList>;

// Decoded as a reader of a file does: cut at cut, then byte by byte, each
// piece ending where whole characters do.
QString decodedInPieces(const TextEncoding &encoding, const QByteArray &bytes, qsizetype cut)
{
    QString text;
    QByteArray pending;
    // With cut 3 and five bytes, the pieces are bytes 0 to 2, then byte 3, then byte 4. With cut 0
    // the bytes go singly from the start.
    for (qsizetype at = 0; at < bytes.size(); at = at < cut ? cut : at + 1) {
        pending += at < cut ? bytes.first(cut) : bytes.sliced(at, 1);
        // A piece can end inside a character, as after E2 80 of an en dash. Only the whole
        // characters are decoded now; the rest waits in pending for the next byte.
        const qsizetype whole = TextEncoding::wholeCharacters(pending);
        text += encoding.decoded(QByteArrayView(pending).first(whole));
        pending.remove(0, whole);
    }
    // Bytes left over here have nothing more to follow, so they are decoded as they stand instead
    // of being dropped.
    return text + encoding.decoded(pending);
}

} // namespace

// In these rows the kind follows from a count. Without a byte order mark, a text with stray bytes
// is UTF-8 where its multi-byte characters outnumber them, and Windows-1252 otherwise, a tie
// included. The lines listed are those of the losing side: stray bytes in UTF-8, UTF-8 characters
// in Windows-1252.
void CatalogueLogicTest::textEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("afterByteOrderMark");
    QTest::addColumn<bool>("windows1252");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("strayLines"); // empty when the text is not mixed

    QTest::newRow("ASCII is UTF-8")
        << QByteArray("ID,Title\nTf-12929a,Emma\n") << false << false
        << QStringLiteral("ID,Title\nTf-12929a,Emma\n") << QList<qint64>();
    QTest::newRow("UTF-8 of two, three and four bytes")
        << QByteArray("Mis\xC3\xA9rables \xE2\x80\x93 \xF0\x9F\x93\x9A") << false << false
        << QStringLiteral("Mis\u00e9rables \u2013 \U0001F4DA") << QList<qint64>();
    QTest::newRow("one stray byte in UTF-8 stands alone")
        << QByteArray("Les Mis\xC3\xA9rables\n\xC3\x89mile\r\ncaf\xE9 stain\n") << false << false
        << QStringLiteral("Les Mis\u00e9rables\n\u00c9mile\r\ncaf\ufffd stain\n")
        << QList<qint64>{3};
    // The literal is split after \x96 because a hex escape takes in all the hex digits that
    // follow, and 12929a would become part of it.
    QTest::newRow("Windows-1252 alone")
        << QByteArray("Caf\xE9\r\nTf\x96"
                      "12929a \x80\n")
        << false << true << QStringLiteral("Caf\u00e9\r\nTf\u201312929a \u20ac\n")
        << QList<qint64>();
    // One character, C3 A9, against one stray E9. The line listed is 1, where the UTF-8 character
    // stands, not 2, where E9 follows the lone CR.
    QTest::newRow("as many stray bytes as UTF-8 characters: Windows-1252")
        << QByteArray("\xC3\xA9\r\xE9") << false << true << QStringLiteral("\u00c3\u00a9\r\u00e9")
        << QList<qint64>{1};
    QTest::newRow("UTF-8 characters in Windows-1252, by their lines")
        << QByteArray("a\xE9\rb\xE8\r\n\xC3\xA9\n\nc\xE0") << false << true
        << QStringLiteral("a\u00e9\rb\u00e8\r\n\u00c3\u00a9\n\nc\u00e0") << QList<qint64>{3};
    // By count, two stray bytes against no UTF-8 characters would make this Windows-1252; the flag
    // given to the constructor overrules the count.
    QTest::newRow("after a byte order mark, UTF-8 whatever it holds")
        << QByteArray("Caf\xE9\n\xE8") << true << false << QStringLiteral("Caf\ufffd\n\ufffd")
        << QList<qint64>{1, 2};
    QTest::newRow("a character cut off at the end is stray bytes")
        << QByteArray("\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80") << false << false
        << QStringLiteral("\u00e9\u00e9\u00e9\ufffd\ufffd") << QList<qint64>{1, 1};
    QTest::newRow("overlong forms and surrogates are not UTF-8")
        << QByteArray("\xC3\xA9\xC3\xA9\xC3\xA9\xC0\xAF\xED\xA0\x80") << false << true
        << QStringLiteral("\u00c3\u00a9\u00c3\u00a9\u00c3\u00a9\u00c0\u00af\u00ed\u00a0\u20ac")
        << QList<qint64>{1, 1, 1};
    // Two UTF-8 characters and one stray byte a line make 60 against 30, so this is UTF-8. The
    // list stops at ten places, while decoding still replaces all thirty stray bytes.
    QByteArray manyStray;
    for (int line = 1; line <= 30; ++line)
        manyStray += "\xC3\xA9\xC3\xA9\xE9\n";
    QTest::newRow("the places of the first stray bytes only")
        << manyStray << false << false << QStringLiteral("\u00e9\u00e9\ufffd\n").repeated(30)
        << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
}

// Fed whole, and fed in pieces cut at every place, the text is told alike.
void CatalogueLogicTest::textEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, afterByteOrderMark);
    QFETCH(bool, windows1252);
    QFETCH(QString, text);
    QFETCH(QList<qint64>, strayLines);
    // Cut 0 feeds an empty view and then single bytes; a cut at bytes.size() feeds everything in
    // one go. Each cut gets a new TextEncoding, since one object gathers its findings across
    // feed() calls.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        TextEncoding encoding(afterByteOrderMark);
        encoding.feed(QByteArrayView(bytes).first(cut));
        for (qsizetype at = cut; at < bytes.size(); ++at)
            encoding.feed(QByteArrayView(bytes).sliced(at, 1));
        // Must come before the questions below: only at the end is it known that a character left
        // open will not be completed.
        encoding.finish();
        QCOMPARE(encoding.kind() == TextEncoding::Kind::Windows1252, windows1252);
        QCOMPARE(encoding.isMixed(), !strayLines.isEmpty());
        if (encoding.isMixed())
            QCOMPARE(encoding.strayLines(), strayLines);
        // Decoding needs the kind settled by the whole text, so the bytes are gone through twice,
        // first to tell the encoding and then to decode.
        QCOMPARE(encoding.decoded(bytes), text);
        QCOMPARE(decodedInPieces(encoding, bytes, cut), text);
    }
}

// Lines count from 1. They drift apart from the record numbers once a quoted field spans lines, so
// both are written down for each row.
void CatalogueLogicTest::delimitedReader_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Records>("records");
    QTest::addColumn<QList<qint64>>("lines"); // where each record starts

    QTest::newRow("commas") << QStringLiteral("ID,Title\nTf-12929a,Emma\n")
                            << Records{{"ID", "Title"}, {"Tf-12929a", "Emma"}}
                            << QList<qint64>{1, 2};
    QTest::newRow("semicolons, as Excel writes in many locales")
        << QStringLiteral("ID;Title, subtitle;Year\r\nTf-12929a;Emma, a novel;1815\r\n")
        << Records{{"ID", "Title, subtitle", "Year"}, {"Tf-12929a", "Emma, a novel", "1815"}}
        << QList<qint64>{1, 2};
    QTest::newRow("tabs") << QStringLiteral("ID\tTitle\nTf-12929a\tEmma; or not")
                          << Records{{"ID", "Title"}, {"Tf-12929a", "Emma; or not"}}
                          << QList<qint64>{1, 2};
    QTest::newRow("quoted separators and doubled quotes")
        << QStringLiteral("a,\"b,c\",\"say \"\"hi\"\"\"\n") << Records{{"a", "b,c", "say \"hi\""}}
        << QList<qint64>{1};
    QTest::newRow("a line break inside quotes is one record")
        << QStringLiteral("ID,Title\nTf-12929a,\"Two\nlines\"\r\nhf12101a,Next\n")
        << Records{{"ID", "Title"}, {"Tf-12929a", "Two\nlines"}, {"hf12101a", "Next"}}
        << QList<qint64>{1, 2, 4};
    // Two semicolons stand inside the quotes and one comma outside, so counting the quoted ones
    // would favour the wrong separator.
    QTest::newRow("separators inside a quoted header do not count")
        << QStringLiteral("\"a;b;c\",d\n1,2\n") << Records{{"a;b;c", "d"}, {"1", "2"}}
        << QList<qint64>{1, 2};
    // Two separators make three fields even with nothing around them, and a quoted empty field at
    // the very end still makes a record.
    QTest::newRow("empty fields, no final line break")
        << QStringLiteral(",,\n\"\"") << Records{{"", "", ""}, {""}} << QList<qint64>{1, 2};
    QTest::newRow("Excel's first line names the separator")
        << QStringLiteral("sep=,\r\nID,Title;Notes\r\nTf-12929a,Emma;a novel\r\n")
        << Records{{"ID", "Title;Notes"}, {"Tf-12929a", "Emma;a novel"}} << QList<qint64>{2, 3};
    // The first line alone would suggest commas. The semicolons further down win, and the title
    // row stays one field with its comma in it.
    QTest::newRow("semicolons under a title row with a comma in it")
        << QStringLiteral("My library, 2026\n\nAuthor;Title;Book ID\nAusten;Emma;Tf-12929a\n")
        << Records{{"My library, 2026"},
                   {""},
                   {"Author", "Title", "Book ID"},
                   {"Austen", "Emma", "Tf-12929a"}}
        << QList<qint64>{1, 2, 3, 4};
    QTest::newRow("a blank line is an empty record")
        << QStringLiteral("a\n\nb\n") << Records{{"a"}, {""}, {"b"}} << QList<qint64>{1, 2, 3};
    // Two layers are undone in turn: "=""Tf-12929a""" loses its field quotes to become
    // ="Tf-12929a", then the sign and inner quotes. The quotes around hi are doubled once for each
    // layer. =A1 and a lone = have no quoted text after the sign and stay as they are.
    QTest::newRow("Excel's =\"...\" is the text in it, written plainly or quoted")
        << QStringLiteral("ID,Title\n=\"Kf-17a05i\",\"=\"\"Tf-12929a\"\"\"\n"
                          "\"=\"\"say \"\"\"\"hi\"\"\"\"\"\"\",=A1,a=\"b\",\"=\"\n")
        << Records{{"ID", "Title"}, {"Kf-17a05i", "Tf-12929a"}, {"say \"hi\"", "=A1", "a=b", "="}}
        << QList<qint64>{1, 2, 3};
    QTest::newRow("CR record ends, LF inside quotes, as old Mac programs write")
        << QStringLiteral("ID,Title\r\"Tf-12929a\",\"Two\nlines\"\rhf12101a,Next\r")
        << Records{{"ID", "Title"}, {"Tf-12929a", "Two\nlines"}, {"hf12101a", "Next"}}
        << QList<qint64>{1, 2, 4};
    QTest::newRow("line breaks of every kind, inside quotes and out")
        << QStringLiteral("a;\"b\r\n\rc\"\"\"\r\r\nd;\"\"\"\"\n\r")
        << Records{{"a", "b\r\n\rc\""}, {""}, {"d", "\""}, {""}} << QList<qint64>{1, 4, 5, 6};
}

void CatalogueLogicTest::delimitedReader()
{
    QFETCH(QString, text);
    QFETCH(Records, records);
    QFETCH(QList<qint64>, lines);
    const QList<DelimitedReader::Record> read = DelimitedReader::read(text);
    Records fields;
    QList<qint64> starts;
    for (const DelimitedReader::Record &record : read) {
        // A record's fields are themselves one element of Records, so += adds one row here and
        // does not spill its cells into the list.
        fields += record.fields;
        starts += record.line;
    }
    QCOMPARE(fields, records);
    QCOMPARE(starts, lines);
}

void CatalogueLogicTest::delimitedReaderInPieces_data()
{
    // Rows go into the table of the test being run, so this gives the second test the same cases,
    // and a row added there is tested both ways.
    delimitedReader_data();
}

// Cut in two at every place, and into pieces of one character: a CR LF or
// a doubled quote cut between pieces reads as whole.
void CatalogueLogicTest::delimitedReaderInPieces()
{
    QFETCH(QString, text);
    QFETCH(Records, records);
    QFETCH(QList<qint64>, lines);
    QList<QList<qsizetype>> cuttings;
    // A text of n characters gives n + 1 cuttings of one cut each; the first and the last have an
    // empty piece.
    for (qsizetype cut = 0; cut <= text.size(); ++cut)
        cuttings += QList<qsizetype>{cut};
    // The cuts must rise, since the loop below takes cut - from as a length. A row's text needs at
    // least two characters, or this list is empty and cuts.first() has nothing to return.
    QList<qsizetype> everywhere;
    for (qsizetype cut = 1; cut < text.size(); ++cut)
        everywhere += cut;
    cuttings += everywhere;
    for (const QList<qsizetype> &cuts : std::as_const(cuttings)) {
        Records fields;
        QList<qint64> starts;
        // Records arrive through this callback. The lists it fills are captured by reference and
        // declared before the reader, so they outlive it, and they start empty for each cutting.
        DelimitedReader reader([&](const DelimitedReader::Record &record) {
            fields += record.fields;
            starts += record.line;
        });
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            reader.feed(QStringView(text).sliced(from, cut - from));
            from = cut;
        }
        // The piece after the last cut, empty when that cut is at the end. finish() then tells the
        // reader that nothing follows, which completes a last record without a line break, as in
        // the tabs row.
        reader.feed(QStringView(text).sliced(from));
        reader.finish();
        // Tells which cutting failed: "cut at 7" for a single cut, "cut at 1 and on" for pieces of
        // one character.
        const QByteArray where =
            "cut at " + QByteArray::number(cuts.first()) + (cuts.size() > 1 ? " and on" : "");
        QVERIFY2(fields == records, where.constData());
        QVERIFY2(starts == lines, where.constData());
    }
}

// Rows and columns count from 0, with title rows and blank rows included. An empty name leaves
// that column to be found. Where idColumn is -1, the other two expected numbers are not compared.
void CatalogueLogicTest::columnChoice_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<QString>("idName");
    QTest::addColumn<QString>("titleName");
    QTest::addColumn<int>("idColumn"); // -1 when the columns cannot be chosen
    QTest::addColumn<int>("titleColumn");
    QTest::addColumn<int>("headerRow"); // -1 for none

    const Records headed{{"Shelf", "Title", "Book", "Year"},
                         {"S1", "Emma", "Tf-12929a", "1815"},
                         {"S1", "Persuasion", "hf12101a", "1817"},
                         {"S2", "Typo", "Tf-1292", "1818"}};
    QTest::newRow("IDs found, title by its header") << headed << ""
                                                    << "" << 2 << 1 << 0;
    QTest::newRow("IDs named by header text, any case") << headed << "book"
                                                        << "" << 2 << 1 << 0;
    // No header reads C or d, so both are taken as column letters in either case: C is index 2 and
    // d is index 3, which overrules the column headed Title.
    QTest::newRow("IDs named by letter, title by letter") << headed << "C"
                                                          << "d" << 2 << 3 << 0;
    QTest::newRow("a named column that is not there") << headed << "Nope"
                                                      << "" << -1 << -1 << 0;
    const Records bare{{"Tf-12929a", "Emma"}, {"hf12101a", "Persuasion"}};
    QTest::newRow("no header: the title right of the IDs") << bare << ""
                                                           << "" << 0 << 1 << -1;
    const Records mistyped{
        {"ID", "Title"}, {"Tf-12929b", "A"}, {"Tf-12929a", "B"}, {"xx", "C"}, {"Tf12929a", "D"}};
    QTest::newRow("mostly IDs, some mistyped") << mistyped << ""
                                               << "" << 0 << 1 << 0;
    // One ID among three cells below the header is too few, whereas the table before this keeps
    // its column with "xx" in it.
    const Records notMostly{{"Notes"}, {"Tf-12929a"}, {"prose"}, {"more prose"}};
    QTest::newRow("a column with few IDs is not the ID column") << notMostly << ""
                                                                << "" << -1 << -1 << 0;
    const Records noIds{{"Title"}, {"Emma"}};
    QTest::newRow("no IDs at all") << noIds << ""
                                   << "" << -1 << -1 << 0;
    // Nothing stands right of the IDs to fall back on, and the first header with "title" in it is
    // Subtitle, at index 1 instead of 2.
    const Records bookTitle{{"Author", "Subtitle", "Book title", "Book ID"},
                            {"Austen", "a novel", "Emma", "Tf-12929a"},
                            {"Austen", "", "Persuasion", "hf12101a"}};
    QTest::newRow("a title in other words, not a subtitle, IDs last") << bookTitle << ""
                                                                      << "" << 3 << 2 << 0;
    const Records titulo{
        {"T\u00edtulo", "C\u00f3digo"}, {"Emma", "Tf-12929a"}, {"Persuasion", "hf12101a"}};
    QTest::newRow("a title in Spanish, left of the IDs") << titulo << ""
                                                         << "" << 1 << 0 << 0;
    // A missing title column is no failure: the outcome is still Chosen, with titleColumn -1.
    const Records noTitle{{"Notes", "ID"}, {"x", "Tf-12929a"}, {"y", "hf12101a"}};
    QTest::newRow("no title, none right of the IDs") << noTitle << ""
                                                     << "" << 1 << -1 << 0;
    const Records titled{{"My library, 2026"},
                         {},
                         {"Author", "Title", "Book ID", "Notes"},
                         {"Austen", "Emma", "Tf-12929a", "signed"},
                         {"Austen", "Persuasion", "hf12101a", ""}};
    QTest::newRow("a title row and a blank row above the header") << titled << ""
                                                                  << "" << 2 << 1 << 2;
    QTest::newRow("a header text below a title row names the IDs") << titled << "book id"
                                                                   << "" << 2 << 1 << 2;
    const Records lostCharacter{{"Tf-1292a", "Emma"}, {"hf12101a", "Persuasion"}};
    QTest::newRow("a first ID short of a character is a book, not a header") << lostCharacter << ""
                                                                             << "" << 0 << 1 << -1;
    // The IDs could be found here, but a title name that fits no column fails the whole choice.
    QTest::newRow("a letter right of every cell is no column") << headed << ""
                                                               << "Z" << -1 << -1 << 0;
    // Read as column letters, ID would be the 238th column (9 * 26 + 4), far beyond the three in
    // this table.
    const Records bookId{{"Shelf", "Book ID", "Title"}, {"S1", "Tf-12929a", "Emma"}};
    QTest::newRow("a header text that is no header is no column letter either")
        << bookId << "ID"
        << "" << -1 << -1 << 0;
    QTest::newRow("a header alone holds no rows") << Records{{"ID", "Title"}} << "ID"
                                                  << "" << -1 << -1 << 0;
    // Column 0 has an ID-shaped cell as well, but above the header; the IDs in column 1 stand
    // below it.
    QTest::newRow("an ID-shaped shelf mark above the header of the IDs")
        << Records{{"Printed 2026"},
                   {"hf12101a", "", "the shelf of first editions"},
                   {},
                   {"Shelf", "Book ID", "Title"},
                   {"S1", "Tf-12929a", "Emma"},
                   {"S2", "Uf-12929b", "Persuasion"}}
        << ""
        << "" << 1 << 2 << 3;
    // People fill the ID column in as they go: whatever the first book's ID
    // cell holds, its row is a book and the header stands above it.
    const Records bought{{"Shelf", "Title", "Author", "Book ID", "Bought"},
                         {"S1", "Emma", "Austen", "", "2012-09-29"},
                         {"S1", "Persuasion", "Austen", "Tf-12929a", "2012-09-30"},
                         {"S2", "Dracula", "Stoker", "hf12101a", "2013-01-02"}};
    for (const char *first : {"", "TBD", "?", "Kf-17a0", "n/a", "missing"}) {
        // A fresh copy for each pass; [1][3] is the Book ID cell of the first book.
        Records withFirst = bought;
        withFirst[1][3] = QString::fromLatin1(first);
        QTest::addRow("the first book's ID cell '%s'", first) << withFirst << ""
                                                              << "" << 3 << 1 << 0;
    }
    QTest::newRow("the first book's ID empty, and no column of another kind")
        << Records{{"ID", "Title"}, {"", "Emma"}, {"Tf-12929a", "Persuasion"}} << ""
        << "" << 0 << 1 << 0;
    QTest::newRow("two first books without IDs under a title row")
        << Records{{"My library, 2026"},
                   {"Shelf", "Title", "Author", "Book ID", "Bought"},
                   {"S1", "Emma", "Austen", "TBD", "2012-09-29"},
                   {"S1", "Kim", "Kipling", "?", "2012-09-30"},
                   {"S1", "Persuasion", "Austen", "Tf-12929a", "2012-09-30"},
                   {"S2", "Dracula", "Stoker", "hf12101a", "2013-01-02"},
                   {"S2", "Ivanhoe", "Scott", "Uf-12929b", "2013-01-03"}}
        << ""
        << "" << 3 << 1 << 1;
    // Dates stand directly right of the IDs at index 1 and the titles at index 3, so a choice by
    // position alone would give the wrong column.
    const auto withTitle = [](const QString &header) {
        return Records{{"Book ID", "Bought", "Price", header},
                       {"Tf-12929a", "2012-09-29", "12,50 \u20ac", "Emma"},
                       {"hf12101a", "2013-01-02", "8.00", "Dracula"}};
    };
    for (const QString &header :
         {QStringLiteral("Buchtitel"), QStringLiteral("Boektitel"), QStringLiteral("Boktitel"),
          QStringLiteral("Bogtitel"), QStringLiteral("Tytu\u0142"), QStringLiteral("N\u00e1zev"),
          QStringLiteral("Tittel"), QStringLiteral("\u66f8\u540d"), QStringLiteral("\u4e66\u540d"),
          QStringLiteral("\u30bf\u30a4\u30c8\u30eb"), QStringLiteral("Name"),
          QStringLiteral("Work")}) {
        QTest::addRow("'%s' beside a date column", qPrintable(header)) << withTitle(header) << ""
                                                                       << "" << 0 << 3 << 0;
    }
    // None of these headers names a title, and the dates next to the IDs must not be taken in its
    // place, unlike the plain neighbour in the table without a header.
    for (const QString &header :
         {QStringLiteral("Untertitel"), QStringLiteral("Ondertitel"), QStringLiteral("Undertitel"),
          QStringLiteral("Podtytu\u0142"), QStringLiteral("Sous-titre"),
          QStringLiteral("\u526f\u984c"), QStringLiteral("Notes")}) {
        QTest::addRow("'%s' is no title, and the dates right of the IDs are none either",
                      qPrintable(header))
            << withTitle(header) << ""
            << "" << 0 << -1 << 0;
    }
    // The header does not settle it alone: column 1 is called Title but holds years, so column 2
    // is taken.
    QTest::newRow("a header called title over years is no title column")
        << Records{{"Book ID", "Title", "Book title"},
                   {"Tf-12929a", "1815", "Emma"},
                   {"hf12101a", "1897", "Dracula"}}
        << ""
        << "" << 0 << 2 << 0;
    // The series comes first and the subtitle last, so neither the first nor the last header with
    // "title" in it is the right one.
    const Records twoTitles{{"Series title", "Book ID", "Book title", "Subtitle"},
                            {"The Barsetshire novels", "Tf-12929a", "The Warden", "a novel"},
                            {"The Barsetshire novels", "hf12101a", "Barchester Towers", ""}};
    QTest::newRow("of two titles, the book's, not the series'") << twoTitles << ""
                                                                << "" << 1 << 2 << 0;
    QTest::newRow("of two titles, plain Title, not the series'")
        << Records{{"Reihentitel", "Titel", "Signatur"},
                   {"Barsetshire", "The Warden", "Tf-12929a"},
                   {"Barsetshire", "Barchester Towers", "hf12101a"}}
        << ""
        << "" << 2 << 1 << 0;
}

void CatalogueLogicTest::columnChoice()
{
    QFETCH(Records, records);
    QFETCH(QString, idName);
    QFETCH(QString, titleName);
    QFETCH(int, idColumn);
    QFETCH(int, titleColumn);
    QFETCH(int, headerRow);
    ColumnChoice choice;
    QString error;
    const ColumnChoice::Outcome outcome =
        ColumnChoice::choose(tableOf(records), idName, titleName, choice, error);
    QCOMPARE(outcome == ColumnChoice::Outcome::Chosen, idColumn >= 0);
    if (idColumn < 0) {
        // A name the user gave that fits no column is a usage error.
        const bool named = !idName.isEmpty() || !titleName.isEmpty();
        // With a single row there are no books to look through, so the outcome is Unreadable even
        // though a name was given.
        const bool headerAlone = records.size() == 1;
        QCOMPARE(int(outcome), int(named && !headerAlone ? ColumnChoice::Outcome::Misnamed
                                                         : ColumnChoice::Outcome::Unreadable));
        // Only the start of the message is pinned; the wording after it can change without
        // touching this test.
        QVERIFY2(error.startsWith(QStringLiteral("books.csv: no ")), qPrintable(error));
        return;
    }
    QCOMPARE(choice.idColumn, idColumn);
    QCOMPARE(choice.titleColumn, titleColumn);
    QCOMPARE(choice.headerRow, headerRow);
}

// The description names columns by letter, index 3 as D, while firstIdRow is an index from 0 that
// counts the header row. In the first case the book in row 1 has no ID, so the answer is 2.
void CatalogueLogicTest::columnDescription_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<QString>("described");
    QTest::addColumn<int>("firstIdRow");

    QTest::newRow("the header's texts, the first book without an ID")
        << Records{{"Shelf", "Title", "Author", "Book ID", "Bought"},
                   {"S1", "Emma", "Austen", "", "2012-09-29"},
                   {"S1", "Persuasion", "Austen", "Tf-12929a", "2012-09-30"}}
        << QStringLiteral("IDs in D (\"Book ID\"), titles in B (\"Title\")") << 2;
    QTest::newRow("no header, no texts") << Records{{"Tf-12929a", "Emma"}, {"hf12101a", "Kim"}}
                                         << QStringLiteral("IDs in A, titles in B") << 0;
    QTest::newRow("no title column")
        << Records{{"Book ID", "Bought"}, {"Tf-12929a", "2012-09-29"}, {"hf12101a", "2013-01-02"}}
        << QStringLiteral("IDs in A (\"Book ID\"), no column of titles, so no title line") << 1;
    // U+200B is E2 80 8B in UTF-8 and a tab is 09. Both are expected as visible escapes of their
    // bytes, so the description holds neither character itself.
    QTest::newRow("a header text shown as reports show text")
        << Records{{"Book\u200bID", "Title\tof the book"}, {"Tf-12929a", "Emma"}}
        << QStringLiteral("IDs in A (\"Book\\xE2\\x80\\x8BID\"), titles in B (\"Title\\x09of the "
                          "book\")")
        << 1;
}

void CatalogueLogicTest::columnDescription()
{
    QFETCH(Records, records);
    QFETCH(QString, described);
    QFETCH(int, firstIdRow);
    ColumnChoice choice;
    QString error;
    // Checked first because the lines below read choice, and QCOMPARE leaves the function on a
    // mismatch.
    QCOMPARE(int(ColumnChoice::choose(tableOf(records), {}, {}, choice, error)),
             int(ColumnChoice::Outcome::Chosen));
    QCOMPARE(choice.described(), described);
    QCOMPARE(choice.firstIdRow, firstIdRow);
}

// Supplies main(), which runs the private slots. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CatalogueLogicTest)
#include "tst_cataloguelogic.moc"
