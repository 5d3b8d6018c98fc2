/*
 * Sends key presses to the program's window and checks where the focus goes, which buttons get
 * checked or clicked, and what the list of bookplates holds. QTest runs init() before each test
 * and each data row, so they all start from a fresh window showing the ID hf-12101a, with nothing
 * queued. The focused widget is the state the tests share: keys go to it or to the window, and it
 * is recognised by its object name. Access keys click with a delay, so their effects are awaited
 * with the QTRY macros, and a check that nothing happened first waits for the click of a key
 * pressed later.
 */
#include "app/bookplatelist.h"
#include "tests/support/windowdriver.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>

class KeyboardTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabSequence_data();
    void tabSequence();
    void arrowKeysMoveFocusWithoutChecking();
    void modifiedArrowKeysMoveFocusWithoutChecking_data();
    void modifiedArrowKeysMoveFocusWithoutChecking();
    void spaceChecksFocusedButton();
    void accessKeysOfDisabledButtonsAreInert();
    void accessKeysOfDisabledButtonsTypeNothing_data();
    void accessKeysOfDisabledButtonsTypeNothing();
    void accessKeysAct();
    void printAndClearTypedTogetherPrintNothing();
    void altQCloses();
    void focusOnTheListShows();

private:
    QStringList tabStopsFrom(const char *start, int count) const;
    void queueOnePlateWithAltA() const;
    // Null while no widget of an active window has the focus, which is why init() waits for the
    // window to become active before a test uses this.
    QWidget *focused() const { return QApplication::focusWidget(); }

    // Owns the window under test; made in init() and destroyed in cleanup(), so the plates, titles
    // and checked buttons of one row do not reach the next.
    std::unique_ptr<WindowDriver> m_driver;
};

void KeyboardTest::init()
{
    m_driver = std::make_unique<WindowDriver>();
    QApplication::setActiveWindow(m_driver->window());
    // Qt delivers access keys only to the active window, and has no focus widget without one, so a
    // test must not start earlier.
    QVERIFY(QTest::qWaitForWindowActive(m_driver->window()));
}

void KeyboardTest::cleanup()
{
    m_driver.reset();
}

// Returns count + 1 names, as the starting control comes first. Each Tab goes to the widget
// focused at that moment, so the walk follows the window's own focus handling, not a list kept
// here.
QStringList KeyboardTest::tabStopsFrom(const char *start, int count) const
{
    m_driver->control(start)->setFocus(Qt::TabFocusReason);
    QStringList visited{focused()->objectName()};
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        visited.append(focused()->objectName());
    }
    return visited;
}

// Leaves one plate of five lines in the list, Print enabled and Add disabled until the third line
// is edited again. It waits for the lines because the click comes after the key press has
// returned.
void KeyboardTest::queueOnePlateWithAltA() const
{
    const WindowDriver &d = *m_driver;
    d.replaceText("eThirdLine", QStringLiteral("Dune"));
    QTest::keyClick(d.window(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(d.control<BookplateList>("meBookPlates")->lineCount(), 5);
}

void KeyboardTest::tabSequence_data()
{
    QTest::addColumn<bool>("queueOne");
    QTest::addColumn<QStringList>("expected");

    // Of each radio group only the checked button is a Tab stop: January, tens 0 and units 1 at
    // start-up. The names from here on are thus also a check of the start-up date.
    const QStringList before{"buQuit", "eThirdLine", "buCentUp", "buCentDown", "eLSDYear"};
    const QStringList after{"rbJan",   "rbDayTens0", "rbDayUnits1",  "buA",         "buB",   "buC",
                            "eSerial", "buD",        "buE",          "buY",         "buZ",   "buY1",
                            "buY2",    "buY3",       "meBookPlates", "buClearMemo", "buQuit"};
    QTest::newRow("Add and Print disabled") << false << before + after;
    // Both buttons come between the year and the months once they are enabled; a disabled button
    // is passed over by Tab.
    QTest::newRow("Add and Print enabled")
        << true << before + QStringList{"buAdd", "buPrint"} + after;
}

void KeyboardTest::tabSequence()
{
    QFETCH(bool, queueOne);
    QFETCH(QStringList, expected);

    if (queueOne) {
        // The first title lets Add queue a plate, which turns Print on but Add off; the second
        // title turns Add on again, so that both are in the sequence.
        m_driver->replaceText("eThirdLine", QStringLiteral("Title"));
        m_driver->click("buAdd");
        m_driver->replaceText("eThirdLine", QStringLiteral("Title 2")); // Add back on
    }
    // The starting button is already the first name, so one press fewer than names is needed: 22
    // names take 21 presses. The list ends on buQuit again, which shows that the sequence is a
    // closed ring.
    QCOMPARE(tabStopsFrom("buQuit", int(expected.size()) - 1), expected);
}

void KeyboardTest::arrowKeysMoveFocusWithoutChecking()
{
    const WindowDriver &d = *m_driver;
    // Focus is set directly rather than by a click, so nothing is checked or copied by the set-up
    // itself.
    d.control("rbJan")->setFocus(Qt::TabFocusReason);
    QStringList visited;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(focused(), Qt::Key_Right);
        visited.append(focused()->objectName());
    }
    // The month buttons follow their tab order, not the calendar.
    QCOMPARE(visited, (QStringList{"rbFeb", "rbMar", "rbMay", "rbAug"}));
    QTest::keyClick(focused(), Qt::Key_Up);
    QCOMPARE(focused()->objectName(), QStringLiteral("rbMay"));
    // A plain Qt radio group would check the button an arrow key reaches. Here January stays
    // checked after five arrow presses, and so does the ID made from it.
    QVERIFY(d.control<QRadioButton>("rbJan")->isChecked());
    QCOMPARE(d.caption("laIDString"), QStringLiteral("hf-12101a"));

    d.control("rbDayUnits1")->setFocus(Qt::TabFocusReason);
    // The units have an order of their own as well: 9 follows 1 and is the last, so the next step
    // wraps to 0, and one step back from 0 gives 9 again.
    QTest::keyClick(focused(), Qt::Key_Down);
    QCOMPARE(focused()->objectName(), QStringLiteral("rbDayUnits9"));
    QTest::keyClick(focused(), Qt::Key_Right); // wraps round to the first
    QCOMPARE(focused()->objectName(), QStringLiteral("rbDayUnits0"));
    QTest::keyClick(focused(), Qt::Key_Left);
    QCOMPARE(focused()->objectName(), QStringLiteral("rbDayUnits9"));
    QCOMPARE(d.caption("laDay"), QStringLiteral("1"));

    // Tab from a focused but unchecked button leaves the group.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused()->objectName(), QStringLiteral("buA"));
}

// A modifier changes nothing: the focus moves as with the plain arrow and no
// button is checked, so the ID on the clipboard stays the one the user picked.
void KeyboardTest::modifiedArrowKeysMoveFocusWithoutChecking_data()
{
    // Names are byte arrays because the driver looks controls up by const char pointer; key and
    // modifiers travel as int and are turned back into Qt's types in the test.
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QByteArray>("focusAfter");

    QTest::newRow("Shift+Right on Jan") << QByteArray("rbJan") << int(Qt::Key_Right)
                                        << int(Qt::ShiftModifier) << QByteArray("rbFeb");
    QTest::newRow("Ctrl+Right on Jan") << QByteArray("rbJan") << int(Qt::Key_Right)
                                       << int(Qt::ControlModifier) << QByteArray("rbFeb");
    QTest::newRow("Shift+Down on Jan") << QByteArray("rbJan") << int(Qt::Key_Down)
                                       << int(Qt::ShiftModifier) << QByteArray("rbFeb");
    QTest::newRow("Ctrl+Shift+Left on Jan")
        << QByteArray("rbJan") << int(Qt::Key_Left) << int(Qt::ControlModifier | Qt::ShiftModifier)
        << QByteArray("rbDec");
    QTest::newRow("Alt+Down on Jan")
        << QByteArray("rbJan") << int(Qt::Key_Down) << int(Qt::AltModifier) << QByteArray("rbFeb");
    QTest::newRow("Meta+Up on Jan")
        << QByteArray("rbJan") << int(Qt::Key_Up) << int(Qt::MetaModifier) << QByteArray("rbDec");
    QTest::newRow("Shift+Right on 0x") << QByteArray("rbDayTens0") << int(Qt::Key_Right)
                                       << int(Qt::ShiftModifier) << QByteArray("rbDayTens1");
    QTest::newRow("Ctrl+Alt+Down on x1")
        << QByteArray("rbDayUnits1") << int(Qt::Key_Down)
        << int(Qt::ControlModifier | Qt::AltModifier) << QByteArray("rbDayUnits9");
    // Arrows on the keypad arrive with KeypadModifier set, so code that compares the modifiers
    // with Shift alone would miss this press.
    QTest::newRow("Shift+keypad Left on x1")
        << QByteArray("rbDayUnits1") << int(Qt::Key_Left)
        << int(Qt::ShiftModifier | Qt::KeypadModifier) << QByteArray("rbDayUnits2");
}

void KeyboardTest::modifiedArrowKeysMoveFocusWithoutChecking()
{
    QFETCH(QByteArray, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QByteArray, focusAfter);

    const WindowDriver &d = *m_driver;
    // The start button has to be one that is checked at start-up. A click on another would change
    // the ID, and the comparisons with hf-12101a below would fail for the wrong reason.
    QTest::mouseClick(d.control(start.constData()), Qt::LeftButton); // checked already: no change
    QCOMPARE(focused()->objectName(), QString::fromLatin1(start));
    QTest::keyClick(focused(), Qt::Key(key), Qt::KeyboardModifiers::fromInt(modifiers));

    QCOMPARE(focused()->objectName(), QString::fromLatin1(focusAfter));
    QVERIFY(!d.control<QRadioButton>(focusAfter.constData())->isChecked());
    QVERIFY(d.control<QRadioButton>(start.constData())->isChecked());
    QCOMPARE(d.caption("laIDString"), QStringLiteral("hf-12101a"));
    // The clipboard holds the ID without the hyphen of the caption. It is looked at separately
    // because a copy could be made even where the caption stays the same.
    QCOMPARE(WindowDriver::clipboardText(), QStringLiteral("hf12101a"));
}

void KeyboardTest::spaceChecksFocusedButton()
{
    const WindowDriver &d = *m_driver;
    d.control("rbJan")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Left); // wraps to December
    QCOMPARE(focused()->objectName(), QStringLiteral("rbDec"));
    QTest::keyClick(focused(), Qt::Key_Space);
    QVERIFY(d.control<QRadioButton>("rbDec")->isChecked());
    // The month is one character of the ID, 1 for January and c for December, so hf-12101a becomes
    // hf-12c01a. The first character is left out of the comparison.
    QCOMPARE(d.caption("laIDString").mid(1), QStringLiteral("f-12c01a"));

    // The group's Tab stop is now December.
    QCOMPARE(tabStopsFrom("eLSDYear", 2), (QStringList{"eLSDYear", "rbDec", "rbDayTens0"}));
    QCOMPARE(tabStopsFrom("rbDayTens0", 1).last(), QStringLiteral("rbDayUnits1"));
    QCOMPARE(tabStopsFrom("rbDayUnits1", 1).last(), QStringLiteral("buA"));
}

void KeyboardTest::accessKeysOfDisabledButtonsAreInert()
{
    const WindowDriver &d = *m_driver;
    // The spies are in place before the first key, so a click at any time from here on is counted.
    QSignalSpy addClicks(d.control<QPushButton>("buAdd"), &QPushButton::clicked);
    QSignalSpy printClicks(d.control<QPushButton>("buPrint"), &QPushButton::clicked);
    QSignalSpy clearClicks(d.control<QPushButton>("buClearMemo"), &QPushButton::clicked);
    QTest::keyClick(d.window(), Qt::Key_A, Qt::AltModifier);
    QTest::keyClick(d.window(), Qt::Key_P, Qt::AltModifier);
    // An access key clicks after a short animation. The enabled Clear memo,
    // pressed last, clicks last: once it has, the others would have too.
    QTest::keyClick(d.window(), Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(clearClicks.count(), 1);
    QCOMPARE(addClicks.count(), 0);
    QCOMPARE(printClicks.count(), 0);
    // An empty list counts 0 lines, although a Qt text document holds one empty block even without
    // text.
    QCOMPARE(d.control<BookplateList>("meBookPlates")->lineCount(), 0);
}

// Qt hands an access key whose button is disabled on to the focused edit,
// which would type its letter: in the third line that counts as an edit and
// lets the next Alt+A queue a bookplate nobody asked for.
void KeyboardTest::accessKeysOfDisabledButtonsTypeNothing_data()
{
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("queueOneFirst");

    QTest::newRow("Alt+A in the third line at start-up")
        << QByteArray("eThirdLine") << int(Qt::Key_A) << false;
    QTest::newRow("Alt+A in the third line after Add")
        << QByteArray("eThirdLine") << int(Qt::Key_A) << true;
    QTest::newRow("Alt+P in the year") << QByteArray("eLSDYear") << int(Qt::Key_P) << false;
    QTest::newRow("Alt+A in the serial letter") << QByteArray("eSerial") << int(Qt::Key_A) << false;
}

void KeyboardTest::accessKeysOfDisabledButtonsTypeNothing()
{
    QFETCH(QByteArray, edit);
    QFETCH(int, key);
    QFETCH(bool, queueOneFirst);
    const WindowDriver &d = *m_driver;
    if (queueOneFirst)
        queueOnePlateWithAltA();
    auto *lineEdit = d.control<QLineEdit>(edit.constData());
    lineEdit->setFocus(Qt::TabFocusReason);
    // Drops the selection that focus by Tab makes. A letter typed over a selection of that same
    // letter would leave the text as it was, and the check below would not notice it.
    lineEdit->end(false);
    const QString textBefore = lineEdit->text();
    const QString idBefore = d.caption("laIDString");
    // Made only after the optional plate was queued, whose own Alt+A would otherwise count as one
    // click of Add.
    QSignalSpy addClicks(d.control<QPushButton>("buAdd"), &QPushButton::clicked);
    QSignalSpy printClicks(d.control<QPushButton>("buPrint"), &QPushButton::clicked);

    // Two presses, since the harm would take two: the first would type its letter and so enable
    // Add, and the second would then click it.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(lineEdit, Qt::Key(key), Qt::AltModifier);
    // An enabled access key would click after a short animation: Alt+C,
    // pressed last, clicks last, so once it has the others would have too.
    QSignalSpy clearClicks(d.control<QPushButton>("buClearMemo"), &QPushButton::clicked);
    QTest::keyClick(lineEdit, Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(clearClicks.count(), 1);

    QCOMPARE(lineEdit->text(), textBefore);
    QCOMPARE(d.caption("laIDString"), idBefore);
    QCOMPARE(addClicks.count(), 0);
    QCOMPARE(printClicks.count(), 0);
    QVERIFY(!d.control<QPushButton>("buAdd")->isEnabled());
}

void KeyboardTest::accessKeysAct()
{
    const WindowDriver &d = *m_driver;
    auto *memo = d.control<BookplateList>("meBookPlates");
    d.replaceText("eThirdLine", QStringLiteral("Title"));
    QTest::keyClick(d.window(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(memo->lineCount(), 5);
    QTest::keyClick(d.window(), Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(memo->lineCount(), 0);
    QCOMPARE(d.caption("laPlates"), QStringLiteral("Bookplates waiting for printing: 0"));

    d.replaceText("eThirdLine", QStringLiteral("Title 2"));
    QTest::keyClick(d.window(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(memo->lineCount(), 5);
    // Has to exist before Alt+P: the warning is a modal box, and the print goes no further until
    // it is answered.
    MessageBoxAnswerer answerer;
    QTest::keyClick(d.window(), Qt::Key_P, Qt::AltModifier);
    QTRY_COMPARE(memo->lineCount(), 0);  // printed
    QCOMPARE(answerer.seen().size(), 1); // the warning before printing
}

// Alt+P then Alt+C, typed before either click: Clear memo's click comes while
// Print's warning box is open. Print then has nothing to print, and does not.
void KeyboardTest::printAndClearTypedTogetherPrintNothing()
{
    WindowDriver &d = *m_driver;
    queueOnePlateWithAltA();
    QSignalSpy clearClicks(d.control<QPushButton>("buClearMemo"), &QPushButton::clicked);
    bool clearedUnderTheBox = false;
    // The box is answered once Clear memo has clicked under it.
    QTimer answer;
    // The box runs an event loop of its own, in which this timer keeps firing. It looks every 5 ms
    // and leaves the box alone until it is visible and Clear memo has clicked, since answering
    // sooner would let the plate be printed.
    connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || clearClicks.isEmpty())
            return;
        clearedUnderTheBox = true;
        box->buttons().first()->click();
    });
    answer.start(5);

    QTest::keyClick(d.window(), Qt::Key_P, Qt::AltModifier);
    QTest::keyClick(d.window(), Qt::Key_C, Qt::AltModifier);
    // Print's handler goes on as the box closes, before the events come back.
    QTRY_VERIFY(clearedUnderTheBox && !QApplication::activeModalWidget());

    // An empty list alone would not do as proof, because a finished print empties it too. No call
    // on the printer shows that nothing was started.
    QCOMPARE(d.printer().calls, QStringList());
    QCOMPARE(d.control<BookplateList>("meBookPlates")->lineCount(), 0);
    QVERIFY(!d.control<QPushButton>("buPrint")->isEnabled());
}

void KeyboardTest::altQCloses()
{
    const WindowDriver &d = *m_driver;
    QTest::keyClick(d.window(), Qt::Key_Q, Qt::AltModifier);
    // Nothing is queued, so the window closes without asking; with plates waiting, a message box
    // would come first.
    QTRY_VERIFY(!d.window()->isVisible());
}

// Tab reaches the list of bookplates: a keyboard user must see that, and can
// then go through its lines.
void KeyboardTest::focusOnTheListShows()
{
    const WindowDriver &d = *m_driver;
    auto *memo = d.control<BookplateList>("meBookPlates");
    queueOnePlateWithAltA();

    // A text cursor that does not blink, so that a picture of the list shows it.
    const int flashTime = QApplication::cursorFlashTime();
    // The setting belongs to the whole application, so the old value is put back as soon as both
    // pictures are taken, before the comparison that can end the test.
    QApplication::setCursorFlashTime(0);
    const QImage unfocused = memo->grab().toImage();
    QCOMPARE(tabStopsFrom("buY3", 1).last(), QStringLiteral("meBookPlates"));
    const QImage focusedList = memo->grab().toImage();
    QApplication::setCursorFlashTime(flashTime);
    QVERIFY(focusedList != unfocused);

    // Ctrl+Home goes to block 0 and two Downs to block 2, as blocks are counted from 0. The line
    // count afterwards shows that the keys moved the cursor without changing the text.
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Down);
    QTest::keyClick(memo, Qt::Key_Down);
    QCOMPARE(memo->textCursor().blockNumber(), 2);
    QCOMPARE(memo->lineCount(), 5);
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
