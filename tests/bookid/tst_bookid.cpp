/*
 * Checks how composeBookId() turns century, year, month, day and serial into the check digits, the
 * ID and its check character. Each data row gives the inputs with the expected texts, partly from
 * the worked examples shared with the fields test. Two further tests cover the check alphabet and
 * the length passed as divisor.
 */
#include "bookid/bookid.h"
#include "tests/support/workedexamples.h"

#include <QTest>

class BookIdTest : public QObject
{
    Q_OBJECT

private slots:
    void compose_data();
    void compose();
    void checkCharacterNeverAmbiguous();
    void shorterAlphabetLengthChangesModulus();
};

void BookIdTest::compose_data()
{
    addCompositionColumns();
    addWorkedExampleRows();
    // The letter l is missing from the check alphabet but valid as a serial. Its index 11 ends the
    // check digits, and 512000111 mod 47 is 18, shown as u.
    addCompositionRow(
        {"serial l kept in the ID", 20, "12", 0, 1, "l", "512000111", "uf-12101l", "uf12101l"});
    // Months count from 0 in the inputs and from 1 in the ID, so month 1 appears as the 2 in
    // 12201a.
    addCompositionRow(
        {"month step adds 10000", 20, "12", 1, 1, "a", "512010100", "Wf-12201a", "Wf12201a"});
}

void BookIdTest::compose()
{
    QFETCH(int, century);
    QFETCH(QString, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, serial);
    QFETCH(QString, checkDigits);
    QFETCH(QString, displayed);
    QFETCH(QString, clipboard);

    const BookIdInputs inputs{quint8(century), year, quint8(month), quint8(day), serial};
    const BookId id = composeBookId(inputs, checkAlphabet, 47);

    QCOMPARE(id.checkDigits, checkDigits);
    // The displayed form is the check character followed by the ID string, so one column supplies
    // both expectations.
    QCOMPARE(id.idString, displayed.mid(1));
    QCOMPARE(id.checkCharacter, displayed.left(1));
    QCOMPARE(id.displayed(), displayed);
    QCOMPARE(id.clipboardText(), clipboard);
}

void BookIdTest::checkCharacterNeverAmbiguous()
{
    QCOMPARE(checkAlphabet.size(), 47);
    for (const QChar ambiguous : QStringLiteral("loILO"))
        QVERIFY2(!checkAlphabet.contains(ambiguous), qPrintable(QString(ambiguous)));

    // Every remainder is reachable, so every character of the alphabet is used.
    QSet<QString> seen;
    // A serial step adds 1 to the check number and a day step adds 100, which is 6 mod 47. Day 1
    // covers remainders 7 to 32, and by day 5 all 47 have occurred.
    for (int day = 1; day <= 39; ++day) {
        for (char serial = 'a'; serial <= 'z'; ++serial) {
            const BookIdInputs inputs{20, "12", 0, quint8(day), QString(QLatin1Char(serial))};
            seen.insert(composeBookId(inputs, checkAlphabet, 47).checkCharacter);
        }
    }
    QCOMPARE(seen.size(), 47);
}

void BookIdTest::shorterAlphabetLengthChangesModulus()
{
    // The stored length, not the alphabet's full size, is the divisor:
    // 512000100 mod 10 is 0, so the first letter.
    const BookIdInputs inputs{20, "12", 0, 1, "a"};
    QCOMPARE(composeBookId(inputs, checkAlphabet, 10).checkCharacter, QStringLiteral("a"));
}

QTEST_GUILESS_MAIN(BookIdTest)
#include "tst_bookid.moc"
