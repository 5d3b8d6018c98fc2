/*
 * Checks how the three lines of a bookplate are put together: the owner line, the prefix joined to
 * the shown ID, and the third line. Owner and prefix arrive as raw bytes from the settings and
 * have to be decoded, while the ID and third line are already text. Each row is compared both as a
 * list and by named field.
 */
#include "bookplates/bookplatelines.h"

#include <QTest>

class BookplateLinesTest : public QObject
{
    Q_OBJECT

private slots:
    void of_data();
    void of();
};

void BookplateLinesTest::of_data()
{
    QTest::addColumn<QByteArray>("owner");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QString>("shownId");
    QTest::addColumn<QString>("third");
    QTest::addColumn<QStringList>("expected");

    // The prefix and ID are joined with nothing between them, so a wanted space or hyphen must be
    // part of the prefix.
    QTest::newRow("default settings")
        << QByteArray("From the library of Quorbin") << QByteArray("Catalog ID: LMV318-")
        << "Tf-12929a"
        << "Wuthering Heights"
        << QStringList{"From the library of Quorbin", "Catalog ID: LMV318-Tf-12929a",
                       "Wuthering Heights"};
    // The bytes C3 A9 are one letter in UTF-8. In the row after this, a lone E9 or 96 is not valid
    // UTF-8, and the same letter and a dash are expected from Windows-1252.
    QTest::newRow("settings in UTF-8")
        << QByteArray("Ex libris Jos\xC3\xA9") << QByteArray("N\xC2\xBA ") << "hf-12101a"
        << "Cien a\u00F1os de soledad"
        << QStringList{"Ex libris Jos\u00E9", "N\u00BA hf-12101a", "Cien a\u00F1os de soledad"};
    // As an older editor saves them: Windows-1252, with its en dash at 0x96.
    QTest::newRow("settings in Windows-1252")
        << QByteArray("Ex libris Jos\xE9") << QByteArray("Inv. \x96 ") << "hf-12101a"
        << "" << QStringList{"Ex libris Jos\u00E9", "Inv. \u2013 hf-12101a", ""};
    QTest::newRow("no prefix") << QByteArray("Ann's books") << QByteArray() << "Zg-05704v"
                               << "Atlas" << QStringList{"Ann's books", "Zg-05704v", "Atlas"};
    // Empty parts keep their place as empty lines, so the ID stays on the second line.
    QTest::newRow("no owner line, no title") << QByteArray() << QByteArray("ID ") << "ej-99c39z"
                                             << "" << QStringList{"", "ID ej-99c39z", ""};
    // The window's preview before its first recompute.
    QTest::newRow("a note in the ID's place")
        << QByteArray("From the library of Quorbin") << QByteArray("Catalog ID: LMV318-")
        << " TO BE ADDED"
        << "" << QStringList{"From the library of Quorbin", "Catalog ID: LMV318- TO BE ADDED", ""};
}

void BookplateLinesTest::of()
{
    QFETCH(QByteArray, owner);
    QFETCH(QByteArray, prefix);
    QFETCH(QString, shownId);
    QFETCH(QString, third);
    QFETCH(QStringList, expected);

    const BookplateLines plate = BookplateLines::of(owner, prefix, shownId, third);
    // The list fixes the order, owner, ID, third; the checks below tie each field to its place in
    // it.
    QCOMPARE(plate.lines(), expected);
    QCOMPARE(plate.owner, expected.at(0));
    QCOMPARE(plate.catalogueId, expected.at(1));
    QCOMPARE(plate.third, expected.at(2));
}

QTEST_GUILESS_MAIN(BookplateLinesTest)
#include "tst_bookplatelines.moc"
