/*
 * Drives the real application window through its controls and checks the queue of bookplates
 * waiting to be printed: what gets queued, when the Add and Print buttons are enabled, and whether
 * the window may close. Each test, and each row of a data-driven test, gets a fresh window through
 * the shared driver, so no queue carries over from one to the next. Actions go in as clicks and
 * keystrokes, and results are read back from the list, the captions and the message boxes recorded
 * while an answerer is alive. The answerer therefore has to exist before any step that may raise a
 * box.
 */
#include "app/bookplatelist.h"
#include "tests/support/windowdriver.h"

#include <QScrollBar>

namespace {

const QString refusal = QStringLiteral("There's something in the print buffer. Print it, or click "
                                       "\"Clear Memo\", and then you will be able to quit.");

} // namespace

class BookplateQueueTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stateTable_data();
    void stateTable();
    void addCopiesThePreview();
    void emptyThirdLineKeepsFivePlaces();
    void scrollBarOnlyWhenLinesOverflow();
    void closeIsRefusedWhilePlatesWait_data();
    void closeIsRefusedWhilePlatesWait();
    void quitToggleAsksAtEveryClick();

private:
    void play(const QString &event) const;
    // Looked up anew on each call, so the pointer always belongs to the current driver's window
    // and cannot outlive a test row.
    BookplateList *memo() const { return m_driver->control<BookplateList>("meBookPlates"); }

    // Holds a window from init() to cleanup() and is null in between, so tests may dereference it
    // without a check.
    std::unique_ptr<WindowDriver> m_driver;
    int m_edits = 0;
};

void BookplateQueueTest::init()
{
    // Qt Test calls init() before every data row as well as every plain test, which is why each
    // row can count its plates from zero.
    m_driver = std::make_unique<WindowDriver>();
    m_edits = 0;
}

void BookplateQueueTest::cleanup()
{
    // Destroys the old driver before the next is built. Left to the assignment in init(), the new
    // one would be constructed while the old still existed.
    m_driver.reset();
}

// One user action: "edit" types into the third line, "add" and "clear" click
// their buttons (a click on a disabled button does nothing), "invalid" and
// "valid" spoil and mend the year, "undo" deletes the last letter of the
// third line.
void BookplateQueueTest::play(const QString &event) const
{
    // Event names must match exactly. A misspelt one in a row reaches qFatal and aborts the run,
    // instead of being skipped and letting the row pass.
    if (event == u"edit")
        QTest::keyClicks(m_driver->control("eThirdLine"), QStringLiteral("x"));
    else if (event == u"undo")
        QTest::keyClick(m_driver->control("eThirdLine"), Qt::Key_Backspace);
    else if (event == u"add")
        m_driver->click("buAdd");
    else if (event == u"clear")
        m_driver->click("buClearMemo");
    else if (event == u"invalid")
        m_driver->replaceText("eLSDYear", QStringLiteral("1"));
    else if (event == u"valid")
        m_driver->replaceText("eLSDYear", QStringLiteral("12"));
    else
        qFatal("unknown event");
}

void BookplateQueueTest::stateTable_data()
{
    // Column names and types must agree with the QFETCH lines in stateTable(), and each row
    // streams its values in this order.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("addEnabled");
    QTest::addColumn<bool>("printEnabled");

    // Repeats the whole sequence, not each event: {"edit", "add"} twice gives edit, add, edit,
    // add.
    const auto repeat = [](const QStringList &events, int times) {
        QStringList all;
        for (int i = 0; i < times; ++i)
            all += events;
        return all;
    };
    // Six plates fill the queue, so the rows named "full" start from here.
    const QStringList sixAdded = repeat({"edit", "add"}, 6);

    QTest::newRow("start-up") << QStringList{} << 0 << false << false;
    QTest::newRow("edit enables Add") << QStringList{"edit"} << 0 << true << false;
    QTest::newRow("add") << QStringList{"edit", "add"} << 1 << false << true;
    QTest::newRow("second add needs an edit")
        << QStringList{"edit", "add", "add"} << 1 << false << true;
    QTest::newRow("two plates") << repeat({"edit", "add"}, 2) << 2 << false << true;
    // After the undo the third line reads just as it did when the first plate was queued, yet Add
    // accepts a second, identical plate.
    QTest::newRow("a letter typed and deleted counts as an edit")
        << QStringList{"edit", "add", "edit", "undo", "add"} << 2 << false << true;
    QTest::newRow("edit while waiting") << QStringList{"edit", "add", "edit"} << 1 << true << true;
    QTest::newRow("six plates") << sixAdded << 6 << false << true;
    QTest::newRow("full: edit leaves Add off")
        << sixAdded + QStringList{"edit"} << 6 << false << true;
    QTest::newRow("full: seventh add refused")
        << sixAdded + QStringList{"edit", "add"} << 6 << false << true;
    QTest::newRow("clear a full queue") << sixAdded + QStringList{"clear"} << 0 << false << false;
    QTest::newRow("edit after clearing")
        << sixAdded + QStringList{"clear", "edit"} << 0 << true << false;
    QTest::newRow("clear an empty queue") << QStringList{"clear"} << 0 << false << false;
    // Clearing empties the queue but leaves the pending edit, so Add stays enabled. In the row
    // above no edit was made, and clearing alone does not enable it.
    QTest::newRow("clear keeps Add")
        << QStringList{"edit", "add", "edit", "clear"} << 0 << true << false;
    QTest::newRow("invalid data turns Add off")
        << QStringList{"edit", "invalid"} << 0 << false << false;
    QTest::newRow("valid again, Add back without an edit")
        << QStringList{"edit", "invalid", "valid"} << 0 << true << false;
    QTest::newRow("edit while invalid") << QStringList{"invalid", "edit"} << 0 << false << false;
    // An edit made while the year is invalid is not lost: Add comes on as soon as the year is
    // mended.
    QTest::newRow("edit while invalid, then valid")
        << QStringList{"invalid", "edit", "valid"} << 0 << true << false;
    QTest::newRow("add while invalid does nothing")
        << QStringList{"edit", "invalid", "add"} << 0 << false << false;
}

void BookplateQueueTest::stateTable()
{
    QFETCH(QStringList, events);
    QFETCH(int, count);
    QFETCH(bool, addEnabled);
    QFETCH(bool, printEnabled);

    for (const QString &event : events)
        play(event);

    // Every plate takes five lines, blank ones included, so a full queue of six gives 30.
    QCOMPARE(memo()->lineCount(), 5 * count);
    QCOMPARE(m_driver->caption("laPlates"),
             QStringLiteral("Bookplates waiting for printing: %1").arg(count));
    QCOMPARE(m_driver->control<QPushButton>("buAdd")->isEnabled(), addEnabled);
    QCOMPARE(m_driver->control<QPushButton>("buPrint")->isEnabled(), printEnabled);

    MessageBoxAnswerer answerer;
    // Comes last because a successful close ends the window's use. An empty queue closes silently;
    // otherwise close() returns false and exactly one box is raised.
    QCOMPARE(m_driver->window()->close(), count == 0);
    QCOMPARE(answerer.seen().size(), count == 0 ? 0 : 1);
}

void BookplateQueueTest::addCopiesThePreview()
{
    const WindowDriver &d = *m_driver;
    d.replaceText("eThirdLine", QStringLiteral("Moby Dick"));
    d.click("buAdd");
    d.click("rbSep");
    d.replaceText("eThirdLine", QStringLiteral("Emma"));
    d.click("buAdd");

    // The outer parentheses keep the commas inside the braces from being read as further arguments
    // of the QCOMPARE macro.
    QCOMPARE(memo()->lines(),
             (QStringList{"From the library of Quorbin", "Catalog ID: LMV318-hf-12101a",
                          "Moby Dick", "", "", "From the library of Quorbin",
                          "Catalog ID: LMV318-pf-12901a", "Emma", "", ""}));
    QCOMPARE(memo()->toPlainText(), memo()->lines().join(u'\n'));
    // The queued lines are copies: later changes to the preview leave them.
    d.click("rbOct");
    // Lines count from 0 and the second plate starts at 5, so 6 is its catalog ID.
    QCOMPARE(memo()->line(6), QStringLiteral("Catalog ID: LMV318-pf-12901a"));
}

void BookplateQueueTest::emptyThirdLineKeepsFivePlaces()
{
    const WindowDriver &d = *m_driver;
    d.replaceText("eThirdLine", QString());
    // Emptying the third line counts as an edit too, so a plate without a title can be queued.
    QVERIFY(d.control<QPushButton>("buAdd")->isEnabled());
    d.click("buAdd");
    QCOMPARE(memo()->lines(), (QStringList{"From the library of Quorbin",
                                           "Catalog ID: LMV318-hf-12101a", "", "", ""}));
    QCOMPARE(d.caption("laPlates"), QStringLiteral("Bookplates waiting for printing: 1"));
}

void BookplateQueueTest::scrollBarOnlyWhenLinesOverflow()
{
    const QScrollBar *scrollBar = memo()->verticalScrollBar();
    QTRY_VERIFY(!scrollBar->isVisible());
    // A short list shows how the bar follows the lines, whatever the font.
    memo()->resize(memo()->width(), 120);
    for (int plate = 1; plate <= 6; ++plate) {
        play("edit");
        play("add");
        // A maximum above 0 means the lines no longer fit. Both sides are read again on each
        // retry, as the layout may settle only once events are processed.
        QTRY_COMPARE(scrollBar->isVisible(), scrollBar->maximum() > 0);
    }
    // Proves that the loop did reach an overflow: 30 lines in 120 pixels leave 4 pixels a line.
    // Without this the loop could pass with the bar hidden throughout.
    QTRY_VERIFY(scrollBar->isVisible());
    QVERIFY(!memo()->horizontalScrollBar()->isVisible());
    play("clear");
    QTRY_VERIFY(!scrollBar->isVisible());
}

void BookplateQueueTest::closeIsRefusedWhilePlatesWait_data()
{
    QTest::addColumn<QString>("request");
    QTest::newRow("Quit toggle") << "quit";
    QTest::newRow("Alt+Q") << "alt+q";
    QTest::newRow("close box") << "close";
}

void BookplateQueueTest::closeIsRefusedWhilePlatesWait()
{
    QFETCH(QString, request);
    const WindowDriver &d = *m_driver;
    // Fixes the window's place because the box is expected relative to it: 10 right and 60 down,
    // so (20, 20) gives (30, 80).
    d.window()->move(20, 20);
    d.replaceText("eThirdLine", QStringLiteral("Title"));
    d.click("buAdd");

    MessageBoxAnswerer answerer;
    if (request == u"quit") {
        d.click("buQuit");
    } else if (request == u"alt+q") {
        // A window shortcut fires only in the active window, so the key press has to wait for
        // activation.
        QApplication::setActiveWindow(d.window());
        QVERIFY(QTest::qWaitForWindowActive(d.window()));
        QTest::keyClick(d.window(), Qt::Key_Q, Qt::AltModifier);
    } else {
        d.window()->close();
    }
    QTRY_COMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().text, refusal);
    QCOMPARE(answerer.seen().first().position, QPoint(30, 80));
    QVERIFY(d.window()->isVisible());
    QCOMPARE(memo()->lineCount(), 5);
    // The settings file must not exist after a refused close; it is expected only once the window
    // really closes, as checked at the end.
    QVERIFY(!QFile::exists(d.settingsPath()));

    // Once the queue is empty, the same request closes the window.
    d.click("buClearMemo");
    d.window()->close();
    QVERIFY(!d.window()->isVisible());
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(QFile::exists(d.settingsPath()));
}

void BookplateQueueTest::quitToggleAsksAtEveryClick()
{
    const WindowDriver &d = *m_driver;
    d.window()->move(200, 150);
    d.replaceText("eThirdLine", QStringLiteral("Title"));
    d.click("buAdd");
    auto *quit = d.control<QPushButton>("buQuit");

    MessageBoxAnswerer answerer;
    d.click("buQuit");
    QVERIFY(quit->isChecked()); // stays down after the refusal
    // The same offset as in the test above: (200, 150) plus (10, 60).
    QCOMPARE(answerer.seen().last().position, QPoint(210, 210));
    d.click("buQuit");
    QVERIFY(!quit->isChecked());
    // Both clicks asked, the one that pressed the toggle and the one that released it.
    QCOMPARE(answerer.seen().size(), 2);
    QVERIFY(d.window()->isVisible());

    d.click("buClearMemo");
    d.click("buQuit"); // down again, and this time the window closes
    QVERIFY(!d.window()->isVisible());
    QCOMPARE(answerer.seen().size(), 2);
}

QTEST_MAIN(BookplateQueueTest)
#include "tst_bookplatequeue.moc"
