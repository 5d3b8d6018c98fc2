/*
 * Checks layOutPrintLines, which turns a measured text height and a number of lines into a line
 * height, a top margin and one drawing position per line, or into no layout when a value leaves 32
 * bits. The tables pin the arithmetic: the line height is 1.2 times the height without its sign,
 * rounded to the nearest integer, the top margin is three line heights, and at most 28 positions
 * come back. Qt Test runs a test slot once for each row of the _data slot named after it and
 * fetches columns by name, so a table and its test must change together.
 */
#include "bookplates/printlayout.h"

#include <QTest>

#include <limits>

namespace {

// The y of count lines from first on, step apart.
QList<int> evenlySpaced(int first, int step, int count)
{
    // A first of 486, a step of 162 and a count of 3 give 486, 648, 810; a count of 0 gives an
    // empty list.
    QList<int> ys;
    for (int index = 0; index < count; ++index)
        ys.append(first + index * step);
    return ys;
}

} // namespace

class PrintLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void layOut_data();
    void layOut();
    void boundOf28_data();
    void boundOf28();
    void negativeHeightLaysOutAsPositive();
};

void PrintLayoutTest::layOut_data()
{
    QTest::addColumn<int>("measuredHeight");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("topMargin");
    QTest::addColumn<QList<int>>("ys");

    // 135 * 1.2 is exactly 162 and 3 * 162 is 486, where the first line stands; each further line
    // is 162 lower.
    QTest::newRow("135, three lines")
        << 135 << 3 << true << 162 << 486 << QList<int>{486, 648, 810};
    // 53 * 1.2 is 63.6 and gives 64, while 52 * 1.2 in the next row is 62.4 and gives 62, so
    // neither cutting off nor always rounding up passes both.
    QTest::newRow("53 rounds up") << 53 << 5 << true << 64 << 192
                                  << QList<int>{192, 256, 320, 384, 448};
    QTest::newRow("52 rounds down")
        << 52 << 5 << true << 62 << 186 << QList<int>{186, 248, 310, 372, 434};
    QTest::newRow("-40 taken as 40")
        << -40 << 5 << true << 48 << 144 << QList<int>{144, 192, 240, 288, 336};
    QTest::newRow("1 gives 1") << 1 << 2 << true << 1 << 3 << QList<int>{3, 4};
    QTest::newRow("2 gives 2") << 2 << 2 << true << 2 << 6 << QList<int>{6, 8};
    QTest::newRow("3 gives 4") << 3 << 2 << true << 4 << 12 << QList<int>{12, 16};
    QTest::newRow("4 gives 5") << 4 << 2 << true << 5 << 15 << QList<int>{15, 20};
    QTest::newRow("0 puts every line on top")
        << 0 << 5 << true << 0 << 0 << QList<int>{0, 0, 0, 0, 0};
    // Having no lines is not a failure: line height and margin are still worked out, and the list
    // of positions is empty.
    QTest::newRow("no lines") << 135 << 0 << true << 162 << 486 << QList<int>{};
    QTest::newRow("one bookplate")
        << 135 << 5 << true << 162 << 486 << QList<int>{486, 648, 810, 972, 1134};
    QTest::newRow("five bookplates, all 25 lines")
        << 135 << 25 << true << 162 << 486 << evenlySpaced(486, 162, 25);
    QTest::newRow("six bookplates, 28 of 30 lines")
        << 135 << 30 << true << 162 << 486 << evenlySpaced(486, 162, 28);
    QTest::newRow("more than six bookplates' worth")
        << 53 << 100 << true << 64 << 192 << evenlySpaced(192, 64, 28);

    // 32-bit limits: 596523235 gives line height 715827882 and top margin
    // 2147483646, the largest that fits; one more line does not fit.
    QTest::newRow("top margin just fits")
        << 596523235 << 1 << true << 715827882 << 2147483646 << QList<int>{2147483646};
    QTest::newRow("second line beyond 32 bits")
        << 596523235 << 2 << false << 0 << 0 << QList<int>{};
    // 596523236 * 1.2 rounds to 715827883, and three times that is 2147483649, two more than an
    // int holds. The margin alone makes this fail, as no line is asked for.
    QTest::newRow("top margin beyond 32 bits") << 596523236 << 0 << false << 0 << 0 << QList<int>{};
    // 1789569706 * 1.2 rounds to 2147483647, the largest int, so it is the tripling that
    // overflows. One more in height, in the next row, already rounds to 2147483648.
    QTest::newRow("line height just fits, top margin not")
        << 1789569706 << 0 << false << 0 << 0 << QList<int>{};
    QTest::newRow("line height beyond 32 bits")
        << 1789569707 << 0 << false << 0 << 0 << QList<int>{};
    QTest::newRow("largest int") << std::numeric_limits<int>::max() << 3 << false << 0 << 0
                                 << QList<int>{};
    // The smallest int has no positive counterpart in 32 bits, so its sign cannot simply be
    // dropped as it is for -40.
    QTest::newRow("smallest int") << std::numeric_limits<int>::min() << 3 << false << 0 << 0
                                  << QList<int>{};
}

void PrintLayoutTest::layOut()
{
    QFETCH(int, measuredHeight);
    QFETCH(int, lineCount);
    QFETCH(bool, fits);
    QFETCH(int, lineHeight);
    QFETCH(int, topMargin);
    QFETCH(QList<int>, ys);

    const std::optional<PrintLayout> layout = layOutPrintLines(measuredHeight, lineCount);
    QCOMPARE(layout.has_value(), fits);
    // Rows that do not fit carry zeros and an empty list as fillers; returning here keeps them out
    // of the comparisons and an empty optional from being dereferenced.
    if (!fits)
        return;

    QCOMPARE(layout->lineHeight, lineHeight);
    QCOMPARE(layout->topMargin, topMargin);
    QList<int> drawnYs;
    for (const QPoint &position : layout->linePositions) {
        QCOMPARE(position.x(), 250);
        drawnYs.append(position.y());
    }
    QCOMPARE(drawnYs, ys);
}

void PrintLayoutTest::boundOf28_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("drawn");
    QTest::addColumn<int>("lastY");

    // With a measured height of 135: top margin 486, line height 162.
    QTest::newRow("one bookplate") << 5 << 5 << 1134;
    QTest::newRow("five bookplates") << 25 << 25 << 4374;
    QTest::newRow("27 lines") << 27 << 27 << 4698;
    // The 28th line stands 27 line heights below the first: 486 + 27 * 162 = 4860. Asking for 29
    // or 30 lines must leave this last position unchanged.
    QTest::newRow("28 lines") << 28 << 28 << 4860;
    QTest::newRow("29 lines") << 29 << 28 << 4860;
    QTest::newRow("six bookplates") << 30 << 28 << 4860;
}

void PrintLayoutTest::boundOf28()
{
    QFETCH(int, lineCount);
    QFETCH(int, drawn);
    QFETCH(int, lastY);

    const std::optional<PrintLayout> layout = layOutPrintLines(135, lineCount);
    QVERIFY(layout);
    QCOMPARE(layout->linePositions.size(), drawn);
    QCOMPARE(layout->linePositions.last(), QPoint(250, lastY));
}

void PrintLayoutTest::negativeHeightLaysOutAsPositive()
{
    for (int height : {1, 52, 53, 135, 1000}) {
        // Thirty lines are asked for so that the comparison also covers the cut to 28 positions.
        const std::optional<PrintLayout> positive = layOutPrintLines(height, 30);
        const std::optional<PrintLayout> negative = layOutPrintLines(-height, 30);
        QVERIFY(positive && negative);
        QCOMPARE(negative->lineHeight, positive->lineHeight);
        QCOMPARE(negative->topMargin, positive->topMargin);
        QCOMPARE(negative->linePositions, positive->linePositions);
    }
}

QTEST_GUILESS_MAIN(PrintLayoutTest)
#include "tst_printlayout.moc"
