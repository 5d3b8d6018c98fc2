/*
 * Drives the bookplate window through its named controls and checks what a print does to the
 * queue, the printer and the window. A test queues plates, may set a failing step or a hook on the
 * driver's printer, then clicks Print and compares the printer's call log, the message boxes seen
 * and the state of the controls. WindowDriver holds the window and printer for a single test,
 * while MessageBoxAnswerer must exist before the click that raises a box.
 */
#include "app/bookplatelist.h"
#include "tests/support/windowdriver.h"

namespace {

// Compared in full with the text of the box that comes before a print, so any change of wording
// must be made here too.
const QString warning = QStringLiteral("Implementation crude so far. Do not put more than a page's "
                                       "worth of lines on memo before printing!");

} // namespace

class PrintWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void printEmptiesQueue();
    void printEmptyQueueBeginsAndEndsDocument();
    void failedPrintChangesNothing_data();
    void failedPrintChangesNothing();
    void windowWhilePrinting_data();
    void windowWhilePrinting();

private:
    void queuePlates(int count) const;
    BookplateList *memo() const { return m_driver->control<BookplateList>("meBookPlates"); }

    std::unique_ptr<WindowDriver> m_driver;
};

// Qt Test runs this before each test function and again before each data row, so no row inherits a
// queue or a failing step from the one before.
void PrintWindowTest::init()
{
    m_driver = std::make_unique<WindowDriver>();
}

void PrintWindowTest::cleanup()
{
    m_driver.reset();
}

void PrintWindowTest::queuePlates(int count) const
{
    // The text is edited before each click because Add goes off after an add and comes back with
    // an edit.
    for (int plate = 1; plate <= count; ++plate) {
        m_driver->replaceText("eThirdLine", QStringLiteral("Title %1").arg(plate));
        m_driver->click("buAdd");
    }
}

void PrintWindowTest::printEmptiesQueue()
{
    WindowDriver &d = *m_driver;
    queuePlates(2);
    d.replaceText("eThirdLine", QStringLiteral("Next")); // Add on, and stays so
    // Created after queuing and kept to the end, so the last check can show that closing with an
    // empty queue raises no further box.
    MessageBoxAnswerer answerer;
    d.click("buPrint");

    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().text, warning);
    QCOMPARE(answerer.seen().first().buttons, QStringList{"OK"});
    // Each plate takes five lines, and blank ones are drawn too, so they keep their space. Lines
    // are 162 apart from 486, which puts the second plate at 486 + 5 * 162 = 1296.
    QCOMPARE(
        d.printer().calls,
        (QStringList{"begin", "font 14", "measure I", "draw 250 486 From the library of Quorbin",
                     "draw 250 648 Catalog ID: LMV318-hf-12101a", "draw 250 810 Title 1",
                     "draw 250 972 ", "draw 250 1134 ", "draw 250 1296 From the library of Quorbin",
                     "draw 250 1458 Catalog ID: LMV318-hf-12101a", "draw 250 1620 Title 2",
                     "draw 250 1782 ", "draw 250 1944 ", "end"}));

    QCOMPARE(memo()->lineCount(), 0);
    QVERIFY(memo()->toPlainText().isEmpty());
    QCOMPARE(d.caption("laPlates"), QStringLiteral("Bookplates waiting for printing: 0"));
    QVERIFY(d.control<QPushButton>("buPrint")->isEnabled());
    QVERIFY(d.control<QPushButton>("buAdd")->isEnabled());
    // Clear memo disables Print, which a print leaves enabled.
    d.click("buClearMemo");
    QVERIFY(!d.control<QPushButton>("buPrint")->isEnabled());
    QVERIFY(d.window()->close());
    QCOMPARE(answerer.seen().size(), 1);
}

void PrintWindowTest::printEmptyQueueBeginsAndEndsDocument()
{
    WindowDriver &d = *m_driver;
    queuePlates(1);
    MessageBoxAnswerer answerer;
    d.click("buPrint");
    // Drops the first print's log, so the comparison below covers the second print alone. The
    // answerer still counts both warnings, hence two boxes.
    d.printer().calls.clear();
    d.click("buPrint"); // still enabled after a print

    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(d.printer().calls, (QStringList{"begin", "font 14", "measure I", "end"}));
    QCOMPARE(d.caption("laPlates"), QStringLiteral("Bookplates waiting for printing: 0"));
}

void PrintWindowTest::failedPrintChangesNothing_data()
{
    QTest::addColumn<QString>("failingStep");
    QTest::newRow("begin") << "begin";
    QTest::newRow("font") << "font";
    QTest::newRow("measure") << "measure";
    QTest::newRow("draw") << "draw";
    QTest::newRow("end") << "end";
}

void PrintWindowTest::failedPrintChangesNothing()
{
    QFETCH(QString, failingStep);
    WindowDriver &d = *m_driver;
    queuePlates(2);
    // A copy taken before the print, so it can show that the failure neither removed nor altered a
    // line.
    const QStringList linesBefore = memo()->lines();
    d.printer().failingStep = failingStep;
    // Two plates make ten draws, so this one falls inside the first plate, with later lines still
    // to come.
    d.printer().failingDraw = 3;

    MessageBoxAnswerer answerer; // carries on, as Escape would
    d.click("buPrint");

    // The warning comes first and the failure report second.
    QCOMPARE(answerer.seen().size(), 2);
    const MessageBoxAnswerer::SeenBox report = answerer.seen().last();
    QCOMPARE(report.text, QStringLiteral("paper jam"));
    QCOMPARE(report.buttons, (QStringList{"Carry on", "End program"}));
    QCOMPARE(report.defaultButton, QStringLiteral("Carry on"));
    QCOMPARE(report.escapeButton, QStringLiteral("Carry on"));
    QCOMPARE(d.printer().calls.last(), QStringLiteral("end")); // ended even after the failure

    QCOMPARE(memo()->lines(), linesBefore);
    QCOMPARE(d.caption("laPlates"), QStringLiteral("Bookplates waiting for printing: 2"));
    QVERIFY(d.control<QPushButton>("buPrint")->isEnabled());
    // Add was already off before the print, as no edit followed the last add; the failure must not
    // turn it on.
    QVERIFY(!d.control<QPushButton>("buAdd")->isEnabled());
    QVERIFY(!d.window()->close());
    QCOMPARE(answerer.seen().size(), 3); // the close guard's refusal
    QVERIFY(d.window()->isVisible());

    // A second try that succeeds empties the queue.
    d.printer().failingStep.clear();
    d.click("buPrint");
    QCOMPARE(memo()->lineCount(), 0);
}

void PrintWindowTest::windowWhilePrinting_data()
{
    QTest::addColumn<QString>("failingStep");
    QTest::addColumn<QString>("yearWhilePrinting");
    QTest::addColumn<bool>("addAfter");
    QTest::newRow("print works") << ""
                                 << "13" << true;
    // The print itself succeeds here, but Add must stay off afterwards because the ID can't be
    // formed from this year.
    QTest::newRow("print works, year made invalid meanwhile") << ""
                                                              << "1x" << false;
    QTest::newRow("print fails") << "end"
                                 << "13" << true;
    QTest::newRow("print fails at the start") << "begin"
                                              << "13" << true;
}

// While a print is under way the ID selection stays live, but nothing that
// changes or prints the queue: the busy cursor shows, and a close waits for
// the print's end, when it meets the guard as any close does.
void PrintWindowTest::windowWhilePrinting()
{
    QFETCH(QString, failingStep);
    QFETCH(QString, yearWhilePrinting);
    QFETCH(bool, addAfter);
    WindowDriver &d = *m_driver;
    queuePlates(2);
    const QStringList linesBefore = memo()->lines();
    d.printer().failingStep = failingStep;

    // These starting values differ from what is expected below, so the test fails if the hook
    // never runs, even in the row that fails at the start.
    QStringList enabledWhilePrinting;
    Qt::CursorShape cursorWhilePrinting = Qt::ArrowCursor;
    bool closedWhilePrinting = true;
    // Runs in the middle of the print and captures locals by reference, so the print has to finish
    // before this function returns.
    d.printer().whilePrinting = [&] {
        cursorWhilePrinting = d.window()->cursor().shape();
        // A third-line edit recomputes, which must not bring Add back now.
        d.replaceText("eThirdLine", QStringLiteral("Next"));
        d.replaceText("eLSDYear", yearWhilePrinting);
        for (const char *name : {"buAdd", "buPrint", "buClearMemo", "buCentUp", "rbFeb"}) {
            if (d.control(name)->isEnabled())
                enabledWhilePrinting << QLatin1String(name);
        }
        // Must be refused for now; the request is held and takes effect once the print is over.
        closedWhilePrinting = d.window()->close();
    };

    MessageBoxAnswerer answerer; // carries on after a failure
    // Focus is set and Space pressed because the failing rows check where focus ends up. Print is
    // disabled during the job, and Qt moves focus off a disabled widget, so the window has to give
    // it back.
    d.control("buPrint")->setFocus();
    QTest::keyClick(d.control("buPrint"), Qt::Key_Space);

    QCOMPARE(cursorWhilePrinting, Qt::BusyCursor);
    // Names appear in the order the hook probes them, so reordering that loop means reordering
    // this list.
    QCOMPARE(enabledWhilePrinting, (QStringList{"buCentUp", "rbFeb"}));
    QVERIFY(!closedWhilePrinting);
    // The ID followed the year changed during the print.
    if (addAfter)
        QVERIFY(d.caption("laIDString").endsWith(QLatin1String("f-") + yearWhilePrinting + "101a"));
    else
        QCOMPARE(d.caption("laIDString"), QStringLiteral("Some data invalid"));
    QCOMPARE(d.window()->cursor().shape(), Qt::ArrowCursor);
    // Add follows the year typed during the print: on for 13, where the ID ends in f-13101a, and
    // off for 1x.
    QCOMPARE(d.control<QPushButton>("buAdd")->isEnabled(), addAfter);
    QVERIFY(d.control<QPushButton>("buPrint")->isEnabled());
    QVERIFY(d.control<QPushButton>("buClearMemo")->isEnabled());
    if (failingStep.isEmpty()) {
        // Printed, the queue is empty, so the held close went through.
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(memo()->lineCount(), 0);
        QVERIFY(!d.window()->isVisible());
        QVERIFY(QFile::exists(d.settingsPath()));
    } else {
        // The queue is kept, and the held close met the guard's refusal.
        QCOMPARE(answerer.seen().size(), 3);
        QCOMPARE(answerer.seen().at(1).text, QStringLiteral("paper jam"));
        QVERIFY(answerer.seen().at(2).text.startsWith(QLatin1String("There's something")));
        QCOMPARE(memo()->lines(), linesBefore);
        QCOMPARE(d.caption("laPlates"), QStringLiteral("Bookplates waiting for printing: 2"));
        QVERIFY(d.window()->isVisible());
        // Where a keyboard user left it, to try again.
        QCOMPARE(d.window()->focusWidget(), d.control("buPrint"));
    }
}

// Supplies main with an application object for the widgets. The moc include after it is needed
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(PrintWindowTest)
#include "tst_printwindow.moc"
