/*
 * Pins down which texts count as a year or a serial, and how two digits picked separately make a
 * day. Each check has a table of inputs on both sides of its limits and a short test that runs one
 * row. The checks are plain functions without shared state, so the rows are independent.
 */
#include "bookid/inputchecks.h"

#include <QTest>

class InputChecksTest : public QObject
{
    Q_OBJECT

private slots:
    void yearText_data();
    void yearText();
    void serialText_data();
    void serialText();
    void day_data();
    void day();
};

void InputChecksTest::yearText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("03") << "03" << true;
    QTest::newRow("99") << "99" << true;
    QTest::newRow("00") << "00" << true;
    QTest::newRow("one digit") << "3" << false;
    QTest::newRow("three digits") << "003" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("letter second") << "3a" << false;
    // This row and the plus sign have the right length, and "+3" even converts to a number, so
    // neither length nor a successful conversion is enough.
    QTest::newRow("blank first") << " 3" << false;
    QTest::newRow("plus sign") << "+3" << false;
    // Two characters that Unicode classes as digits, as are the fullwidth ones below. The year
    // accepts just 0 to 9.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662") << false;
    QTest::newRow("fullwidth digits") << QString::fromUtf8("\uff11\uff12") << false;
}

void InputChecksTest::yearText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidYearText(text), valid);
}

void InputChecksTest::serialText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("a") << "a" << true;
    QTest::newRow("l") << "l" << true;
    QTest::newRow("o") << "o" << true;
    QTest::newRow("z") << "z" << true;
    QTest::newRow("uppercase") << "A" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("two letters") << "ab" << false;
    QTest::newRow("digit") << "9" << false;
    QTest::newRow("blank") << " " << false;
    // The backquote and the brace are the direct neighbours of a and z in ASCII, so they catch a
    // range that is one too wide.
    QTest::newRow("backquote before a") << "`" << false;
    QTest::newRow("brace after z") << "{" << false;
    // A lowercase letter in Unicode, yet outside a to z.
    QTest::newRow("accented letter") << QString::fromUtf8("\u00e9") << false;
}

void InputChecksTest::serialText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidSerialText(text), valid);
}

void InputChecksTest::day_data()
{
    QTest::addColumn<int>("tens");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("day");
    // The expected value is the named constant, so the row holds whatever number stands for an
    // invalid day.
    QTest::newRow("0x x0 is no day") << 0 << 0 << int(invalidDay);
    QTest::newRow("0x x1") << 0 << 1 << 1;
    QTest::newRow("1x x1") << 1 << 1 << 11;
    QTest::newRow("1x x0") << 1 << 0 << 10;
    QTest::newRow("3x x0") << 3 << 0 << 30;
    // The day is tens * 10 + units with no look at the calendar, so 39 passes.
    QTest::newRow("3x x9") << 3 << 9 << 39;
    // A value of -1 means that no button is checked. It has to be caught before the sum: in the
    // next row, 2 * 10 - 1 would give 19, a believable day.
    QTest::newRow("no tens checked") << -1 << 5 << int(invalidDay);
    QTest::newRow("no units checked") << 2 << -1 << int(invalidDay);
}

void InputChecksTest::day()
{
    QFETCH(int, tens);
    QFETCH(int, units);
    QFETCH(int, day);
    QCOMPARE(int(dayOfMonth(tens, units)), day);
}

QTEST_GUILESS_MAIN(InputChecksTest)
#include "tst_inputchecks.moc"
