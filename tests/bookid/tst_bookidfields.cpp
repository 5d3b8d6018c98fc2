/*
 * Checks the numeric form of a book ID, BookIdFields, against the textual BookIdInputs. One test
 * compares the check number and the check character's position with the shared worked examples,
 * one varies the alphabet length, and one converts inputs to fields and back. Century, month and
 * day have the same values in both forms; year and serial change between text and number.
 */
#include "bookid/bookidfields.h"
#include "tests/support/workedexamples.h"

#include <QTest>

class BookIdFieldsTest : public QObject
{
    Q_OBJECT

private slots:
    void checkRule_data();
    void checkRule();
    void shorterAlphabetLengthIsTheDivisor_data();
    void shorterAlphabetLengthIsTheDivisor();
    void inputsAndFieldsAgree_data();
    void inputsAndFieldsAgree();
};

void BookIdFieldsTest::checkRule_data()
{
    addCompositionColumns();
    addWorkedExampleRows();
}

// The number is the check digits read as one number, and the check
// character stands at its remainder in the alphabet.
void BookIdFieldsTest::checkRule()
{
    QFETCH(int, century);
    QFETCH(QString, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, serial);
    QFETCH(QString, checkDigits);
    QFETCH(QString, displayed);

    // The fields are filled by hand rather than through BookIdFields::of(), so an error in that
    // conversion cannot hide here. The serial becomes its distance from a: l gives 11.
    const BookIdFields fields{quint8(century), quint8(year.toInt()), quint8(month), quint8(day),
                              quint8(serial.at(0).unicode() - 'a')};
    // The largest number in these tests' ranges, 999113925 for the last row of
    // inputsAndFieldsAgree_data(), still fits in 32 bits.
    QCOMPARE(fields.checkNumber(), checkDigits.toUInt());
    QCOMPARE(checkAlphabet.at(fields.checkPosition(47)), displayed.at(0));
}

void BookIdFieldsTest::shorterAlphabetLengthIsTheDivisor_data()
{
    QTest::addColumn<int>("alphabetLength");
    QTest::addColumn<int>("position");
    // 512000100, the start-up selection's check number.
    QTest::newRow("the whole alphabet") << 47 << 7;
    QTest::newRow("ten characters") << 10 << 0;
    QTest::newRow("three characters") << 3 << 0;
    // 512000100 is 7 * 73142871 + 3, the one short length here with a remainder other than 0.
    QTest::newRow("seven characters") << 7 << 3;
    QTest::newRow("one character") << 1 << 0;
}

void BookIdFieldsTest::shorterAlphabetLengthIsTheDivisor()
{
    QFETCH(int, alphabetLength);
    QFETCH(int, position);
    const BookIdFields startUp{20, 12, 0, 1, 0};
    QCOMPARE(startUp.checkPosition(quint32(alphabetLength)), quint32(position));
}

void BookIdFieldsTest::inputsAndFieldsAgree_data()
{
    QTest::addColumn<BookIdInputs>("inputs");
    QTest::addColumn<BookIdFields>("fields");
    QTest::newRow("start-up selection")
        << BookIdInputs{20, "12", 0, 1, "a"} << BookIdFields{20, 12, 0, 1, 0};
    // The number 5 must come back as "05", since the year text has two digits. The serial v is 21
    // places after a.
    QTest::newRow("year with a leading zero")
        << BookIdInputs{21, "05", 6, 4, "v"} << BookIdFields{21, 5, 6, 4, 21};
    QTest::newRow("smallest values")
        << BookIdInputs{15, "00", 0, 1, "a"} << BookIdFields{15, 0, 0, 1, 0};
    // Day 39 is the highest the tens and units can form; the conversion has to carry it like any
    // other day.
    QTest::newRow("largest values")
        << BookIdInputs{24, "99", 11, 39, "z"} << BookIdFields{24, 99, 11, 39, 25};
}

void BookIdFieldsTest::inputsAndFieldsAgree()
{
    QFETCH(BookIdInputs, inputs);
    QFETCH(BookIdFields, fields);
    QVERIFY(BookIdFields::of(inputs) == fields);
    // The way back is compared field by field, so a failure shows which one was lost.
    const BookIdInputs back = fields.inputs();
    QCOMPARE(back.century, inputs.century);
    QCOMPARE(back.year, inputs.year);
    QCOMPARE(back.month, inputs.month);
    QCOMPARE(back.day, inputs.day);
    QCOMPARE(back.serial, inputs.serial);
}

QTEST_GUILESS_MAIN(BookIdFieldsTest)
#include "tst_bookidfields.moc"
