/*
 * Runs printLines against a FakePrintTarget, which records each call as a line of text and can be
 * told to fail at a chosen step. The tests compare that record with the expected order of begin,
 * font, measure, draws and end, and check the result's ok flag and error message. The rule behind
 * most of them is that the document is ended whatever happened before, while nothing else runs
 * after a failure. Each test makes its own target, so no state passes from one to the next.
 */
#include "bookplates/printrun.h"
#include "tests/support/fakeprinttarget.h"

#include <QTest>

#include <limits>

namespace {

// One bookplate takes five lines; the two empty ones at its end still count as lines and hold
// their place on the page.
const QStringList oneBookplate = {QStringLiteral("Ex libris A. Reader"),
                                  QStringLiteral("Catalog ID: LMV318-Tf-12929a"),
                                  QStringLiteral("Collected Poems"), QString(), QString()};

// The y values are those that a measured height of 135 gives: 486, then 162 more for each line.
// Empty lines are drawn too, which is why two entries end in a space. The failure tests take their
// expected calls from the front of this list, so its order matters to them as well.
const QStringList oneBookplateCalls = {
    QStringLiteral("begin"),
    QStringLiteral("font 14"),
    QStringLiteral("measure I"),
    QStringLiteral("draw 250 486 Ex libris A. Reader"),
    QStringLiteral("draw 250 648 Catalog ID: LMV318-Tf-12929a"),
    QStringLiteral("draw 250 810 Collected Poems"),
    QStringLiteral("draw 250 972 "),
    QStringLiteral("draw 250 1134 "),
    QStringLiteral("end"),
};

} // namespace

class PrintRunTest : public QObject
{
    Q_OBJECT

private slots:
    void printsEveryLineInPlace();
    void failingStep_data();
    void failingStep();
    void failedEndAfterFailureTellsBoth();
    void failureWithoutReasonStillExplained();
    void layoutBeyond32BitsFails();
    void emptyListBeginsAndEndsDocument();
    void sixBookplatesDraw28Lines();
    void fontSizeSetBeforeMeasuring();
};

void PrintRunTest::printsEveryLineInPlace()
{
    FakePrintTarget target;
    const PrintResult result = printLines(target, oneBookplate);
    QVERIFY(result.ok);
    QCOMPARE(result.errorMessage, QString());
    QCOMPARE(target.calls, oneBookplateCalls);
    QVERIFY(target.pageSent);
}

void PrintRunTest::failingStep_data()
{
    // draw counts from 1 and is 0 where the failing step is no draw. callsBeforeEnd includes the
    // failing call itself: for the third draw that is begin, font, measure and three draws, so 6.
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("draw");
    QTest::addColumn<int>("callsBeforeEnd");

    QTest::newRow("begin") << "begin" << 0 << 1;
    QTest::newRow("font") << "font" << 0 << 2;
    QTest::newRow("measure") << "measure" << 0 << 3;
    QTest::newRow("first draw") << "draw" << 1 << 4;
    QTest::newRow("third draw") << "draw" << 3 << 6;
    QTest::newRow("last draw") << "draw" << 5 << 8;
    // Here the end itself fails, so the 8 calls before it are the complete run and the expected
    // list equals that of a successful one.
    QTest::newRow("end") << "end" << 0 << 8;
}

void PrintRunTest::failingStep()
{
    QFETCH(QString, step);
    QFETCH(int, draw);
    QFETCH(int, callsBeforeEnd);

    FakePrintTarget target;
    target.failingStep = step;
    target.failingDraw = draw;
    const PrintResult result = printLines(target, oneBookplate);

    QVERIFY(!result.ok);
    QCOMPARE(result.errorMessage, QStringLiteral("paper jam"));
    // Nothing runs after the failing step but the end of the document.
    QCOMPARE(target.calls, oneBookplateCalls.first(callsBeforeEnd) << QStringLiteral("end"));
}

void PrintRunTest::failedEndAfterFailureTellsBoth()
{
    // Fails a draw, then the end of the document too.
    class EndAlsoFails : public FakePrintTarget
    {
    public:
        bool endDocument() override
        {
            // The message and the step change only now, before the base class handles the call, so
            // the earlier draw has already failed with "paper jam" and the two reasons can be told
            // apart in the result.
            failureMessage = QStringLiteral("cannot end");
            failingStep = QStringLiteral("end");
            return FakePrintTarget::endDocument();
        }
    } target;
    target.failingStep = QStringLiteral("draw");
    target.failingDraw = 2;

    const PrintResult result = printLines(target, oneBookplate);
    QVERIFY(!result.ok);
    // The first failure comes first and the failure to end follows on a line of its own, so the
    // cause is not hidden by its consequence.
    QCOMPARE(result.errorMessage, QStringLiteral("paper jam\ncannot end"));
    QCOMPARE(target.calls.last(), QStringLiteral("end"));
}

void PrintRunTest::failureWithoutReasonStillExplained()
{
    FakePrintTarget target;
    target.failingStep = QStringLiteral("measure");
    target.failureMessage.clear();
    const PrintResult result = printLines(target, oneBookplate);
    QVERIFY(!result.ok);
    // The wording is left open; what counts is that the user is not shown a blank error when the
    // target gives no reason.
    QVERIFY(!result.errorMessage.isEmpty());
    QCOMPARE(target.calls.last(), QStringLiteral("end"));
}

void PrintRunTest::layoutBeyond32BitsFails()
{
    FakePrintTarget target;
    target.measuredHeight = std::numeric_limits<int>::max();
    const PrintResult result = printLines(target, oneBookplate);
    QVERIFY(!result.ok);
    // The message must name the measured height, the value that made the layout impossible.
    QVERIFY2(result.errorMessage.contains(QString::number(target.measuredHeight)),
             qPrintable(result.errorMessage));
    QCOMPARE(target.calls, (QStringList{"begin", "font 14", "measure I", "end"}));
    // A run that failed must not put a page on the printer.
    QVERIFY(!target.pageSent);
}

void PrintRunTest::emptyListBeginsAndEndsDocument()
{
    FakePrintTarget target;
    // The height is measured even with nothing to draw.
    const PrintResult result = printLines(target, {});
    QVERIFY(result.ok);
    QCOMPARE(target.calls, (QStringList{"begin", "font 14", "measure I", "end"}));
}

void PrintRunTest::sixBookplatesDraw28Lines()
{
    QStringList lines;
    for (int index = 0; index < 30; ++index)
        lines.append(QStringLiteral("line %1").arg(index));

    FakePrintTarget target;
    // A height of -40 counts as 40: line height 48, top margin 144, and the 28th line at 144 + 27
    // * 48 = 1440. The last two of the 30 lines are left out and the run still succeeds.
    target.measuredHeight = -40;
    const PrintResult result = printLines(target, lines);
    QVERIFY(result.ok);

    const QStringList draws = target.calls.filter(QStringLiteral("draw "));
    QCOMPARE(draws.size(), 28);
    QCOMPARE(draws.first(), QStringLiteral("draw 250 144 line 0"));
    QCOMPARE(draws.last(), QStringLiteral("draw 250 1440 line 27"));
    QCOMPARE(target.calls.last(), QStringLiteral("end"));
}

void PrintRunTest::fontSizeSetBeforeMeasuring()
{
    FakePrintTarget target;
    QVERIFY(printLines(target, oneBookplate).ok);
    // The measured height depends on the font, so a size set after measuring would space the lines
    // for the wrong text size.
    QCOMPARE(target.fontPointSizeWhenMeasured, 14);
}

QTEST_GUILESS_MAIN(PrintRunTest)
#include "tst_printrun.moc"
