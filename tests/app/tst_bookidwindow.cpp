/*
 * Works the program's main window through a WindowDriver, with clicks and typed text, and checks
 * the captions, panel colours, button states and clipboard that follow. init() opens a fresh
 * window and cleanup() closes it around every test function and data row, so each begins from the
 * start-up input. The clipboard outlives the windows and serves as a probe: a test puts a marker
 * text there, acts, then looks whether the program has written an ID over it. The marker must
 * therefore be set after any step that itself copies an ID.
 */
#include "app/bookplatelist.h"
#include "tests/support/windowdriver.h"
#include "tests/support/workedexamples.h"

// An ID such as hf-12101a reads: check letter h, century letter f (a for 15, f for 20, j for 24),
// year 12, month 1, day 01, serial letter a. The clipboard gets it without the hyphen. Several
// tests compare from the second character on with mid(1), which leaves the check letter to the
// worked examples.
class BookIdWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUpState();
    void workedExamples_data();
    void workedExamples();
    void invalidInputKeepsLastValidResults_data();
    void invalidInputKeepsLastValidResults();
    void intermediateYearTextIsInvalid();
    void serialButtons_data();
    void serialButtons();
    void serialButtonOfCurrentLetterRecomputesNothing();
    void centuryStaysWithinBounds();
    void dayFollowsEveryButtonPair();
    void clickOnCheckedRadioChangesNothing();
    void clicksOnPreviewAndLabelsChangeNothing();
    void thirdLineEditsCopyTheIdAgain();
    void invalidDayShowsRedBehindItsControls();
    void resizingMovesNoControl();

private:
    // Holds a window for one test function or data row and is null in between.
    std::unique_ptr<WindowDriver> m_driver;
};

void BookIdWindowTest::init()
{
    // The text goes in before the window exists, so an ID found on the clipboard in startUpState()
    // must have been put there while the window was opening.
    WindowDriver::setClipboardText(QStringLiteral("held before start-up"));
    m_driver = std::make_unique<WindowDriver>();
}

void BookIdWindowTest::cleanup()
{
    // Without the reset, the assignment in init() would construct the next driver while the old
    // one was still alive, and two windows would exist at once.
    m_driver.reset();
}

// The expected values belong together: century 20, year 12, January, day 1 and serial a give the
// check digits 512000100, the check letter h and the ID hf-12101a, which is also copied at
// start-up.
void BookIdWindowTest::startUpState()
{
    const WindowDriver &d = *m_driver;
    QCOMPARE(RV61f1, d.window());
    QCOMPARE(d.window()->windowTitle(),
             QStringLiteral("RV61, from %1, version: 29Sept12").arg(RV61_MAKER_SITE));
    QCOMPARE(QCoreApplication::applicationName(),
             QStringLiteral("RV61- Checksums for book collection Book IDs"));
    QCOMPARE(d.window()->pos(), QPoint(20, 20));
    QCOMPARE(d.window()->size(), QSize(590, 515));

    QCOMPARE(d.caption("laCentury"), QStringLiteral("20"));
    QCOMPARE(d.control<QLineEdit>("eLSDYear")->text(), QStringLiteral("12"));
    QVERIFY(d.control<QRadioButton>("rbJan")->isChecked());
    QVERIFY(d.control<QRadioButton>("rbDayTens0")->isChecked());
    QVERIFY(d.control<QRadioButton>("rbDayUnits1")->isChecked());
    QVERIFY(!d.control<QRadioButton>("rbDayUnits9")->isChecked());
    QCOMPARE(d.caption("laDay"), QStringLiteral("1"));
    QCOMPARE(d.control<QLineEdit>("eSerial")->text(), QStringLiteral("a"));

    QCOMPARE(d.caption("laCheckSumValue"), QStringLiteral("h"));
    QCOMPARE(d.caption("laIDString"), QStringLiteral("hf-12101a"));
    QCOMPARE(d.caption("laDebug"), QStringLiteral("512000100"));
    QCOMPARE(d.caption("laBookPlateFirstLine"), QStringLiteral("From the library of Quorbin"));
    QCOMPARE(d.caption("laBookPlateSecondLine"), QStringLiteral("Catalog ID: LMV318-hf-12101a"));
    QCOMPARE(WindowDriver::clipboardText(), QStringLiteral("hf12101a"));

    QCOMPARE(d.control<QLineEdit>("eThirdLine")->text(),
             QStringLiteral("Change this to enable \"Add\""));
    // A valid ID alone does not enable Add: the third line still holds its prompt.
    QVERIFY(!d.control<QPushButton>("buAdd")->isEnabled());
    QVERIFY(!d.control<QPushButton>("buPrint")->isEnabled());
    QCOMPARE(d.control<BookplateList>("meBookPlates")->lineCount(), 0);
    QVERIFY(d.control<BookplateList>("meBookPlates")->toPlainText().isEmpty());
    QCOMPARE(d.caption("laPlates"), QStringLiteral("Bookplates waiting for printing: 0"));
    QVERIFY(!d.panelIsRed("paDay"));
    QVERIFY(!d.panelIsRed("paSerial"));

    // No label still shows its design-time placeholder, and labels fit their text.
    for (const QLabel *label : d.window()->findChildren<QLabel *>()) {
        // A label whose text equals its object name is taken for one that was not filled in.
        QVERIFY2(label->text() != label->objectName(), qPrintable(label->objectName()));
        // laCheckSumValue keeps a fixed size, so its width need not follow its text.
        if (label->objectName() != u"laCheckSumValue")
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
    }
}

void BookIdWindowTest::workedExamples_data()
{
    // QtTest needs the columns defined before a row is added.
    addCompositionColumns();
    addWorkedExampleRows();
    // The day is not held against the length of the month: 30 and 31 February give IDs like other
    // days, with 1230 and 1231 in the check digits' month and day as 0130 and 0131.
    addCompositionRow({"30 February", 20, "12", 1, 30, "a", "512013000", "Ff-12230a", "Ff12230a"});
    addCompositionRow({"31 February", 20, "12", 1, 31, "a", "512013100", "Nf-12231a", "Nf12231a"});
    // Months count from 0 here, so 0 is January and shows as 1 in the ID. The check digits
    // 512000111 are 5 for century 20 (20 - 15), 12 for the year, 00 for the month, 01 for the day
    // and 11 for l, counted from a = 0.
    addCompositionRow(
        {"typed serial l", 20, "12", 0, 1, "l", "512000111", "uf-12101l", "uf12101l"});
}

// Enters a row's values one control after another and compares the results once all are in; what
// the window shows in between is not looked at.
void BookIdWindowTest::workedExamples()
{
    QFETCH(int, century);
    QFETCH(QString, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, serial);
    QFETCH(QString, checkDigits);
    QFETCH(QString, displayed);
    QFETCH(QString, clipboard);

    const WindowDriver &d = *m_driver;
    d.stepCenturyTo(century);
    d.replaceText("eLSDYear", year);
    d.chooseMonth(month);
    // Day 30 becomes the buttons "3x" and "x0"; a day below 10 takes "0x".
    d.chooseDay(day / 10, day % 10);
    const QString button = QStringLiteral("bu") + serial.toUpper();
    // Letters with a button of their own name are clicked, v goes through buY3, and the rest are
    // typed, so both ways of entry are covered. The serial must be a single letter: contains()
    // would also accept an empty string or a run such as "ab" and lead to a button name that does
    // not fit.
    if (QStringLiteral("abcdez").contains(serial))
        d.click(qPrintable(button));
    else if (serial == u"v")
        d.click("buY3");
    else
        d.replaceText("eSerial", serial);

    QCOMPARE(d.caption("laCentury"), QString::number(century));
    QCOMPARE(d.caption("laDay"), QString::number(day));
    QCOMPARE(d.caption("laDebug"), checkDigits);
    QCOMPARE(d.caption("laCheckSumValue"), displayed.left(1));
    QCOMPARE(d.caption("laIDString"), displayed);
    QCOMPARE(d.caption("laBookPlateSecondLine"), QStringLiteral("Catalog ID: LMV318-") + displayed);
    QCOMPARE(WindowDriver::clipboardText(), clipboard);
}

// Each row gives the whole input, with 12, 0, 1 and "a" standing for fields left as they are at
// start-up. A bad year turns neither panel red, so its rows expect false twice.
void BookIdWindowTest::invalidInputKeepsLastValidResults_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("tens");
    QTest::addColumn<int>("units");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("dayRed");
    QTest::addColumn<bool>("serialRed");

    QTest::newRow("one-digit year") << "3" << 0 << 1 << "a" << false << false;
    QTest::newRow("year with a sign") << "+3" << 0 << 1 << "a" << false << false;
    QTest::newRow("empty year") << "" << 0 << 1 << "a" << false << false;
    QTest::newRow("day 00") << "12" << 0 << 0 << "a" << true << false;
    QTest::newRow("uppercase serial") << "12" << 0 << 1 << "A" << false << true;
    QTest::newRow("two-letter serial") << "12" << 0 << 1 << "ab" << false << true;
    QTest::newRow("empty serial") << "12" << 0 << 1 << "" << false << true;
    QTest::newRow("blank serial") << "12" << 0 << 1 << " " << false << true;
    QTest::newRow("everything invalid") << "9" << 0 << 0 << "9" << true << true;
}

// Bad input replaces the ID with a message and the check letter with "-", and disables Add, while
// the check digits, the bookplate's second line and the clipboard keep what the last valid input
// gave them.
void BookIdWindowTest::invalidInputKeepsLastValidResults()
{
    QFETCH(QString, year);
    QFETCH(int, tens);
    QFETCH(int, units);
    QFETCH(QString, serial);
    QFETCH(bool, dayRed);
    QFETCH(bool, serialRed);

    const WindowDriver &d = *m_driver;
    d.replaceText("eThirdLine", QStringLiteral("Title")); // so that Add would come back
    QVERIFY(d.control<QPushButton>("buAdd")->isEnabled());
    // Set after the third line was edited, because that edit copies the ID again and would
    // overwrite the marker.
    WindowDriver::setClipboardText(QStringLiteral("copied by the user"));

    // Only the inputs that differ from start-up are touched, so that no
    // intermediate state is valid.
    if (year != u"12")
        d.replaceText("eLSDYear", year);
    if (tens != 0 || units != 1)
        d.chooseDay(tens, units);
    // For "ab" just the "b" is typed, behind the "a" already there. Typing both letters into an
    // empty field would pass through the valid serial "a" and copy an ID over the marker.
    if (serial.startsWith(u"a") && serial != u"a") {
        auto *edit = d.control<QLineEdit>("eSerial");
        edit->end(false);
        QTest::keyClicks(edit, serial.mid(1));
    } else if (serial != u"a") {
        d.replaceText("eSerial", serial);
    }

    QCOMPARE(d.caption("laIDString"), QStringLiteral("Some data invalid"));
    QCOMPARE(d.caption("laCheckSumValue"), QStringLiteral("-"));
    QVERIFY(!d.control<QPushButton>("buAdd")->isEnabled());
    QCOMPARE(d.caption("laDebug"), QStringLiteral("512000100"));
    QCOMPARE(d.caption("laBookPlateSecondLine"), QStringLiteral("Catalog ID: LMV318-hf-12101a"));
    QCOMPARE(WindowDriver::clipboardText(), QStringLiteral("copied by the user"));
    QCOMPARE(d.panelIsRed("paDay"), dayRed);
    QCOMPARE(d.panelIsRed("paSerial"), serialRed);
    // The day 00 is shown as 99.
    QCOMPARE(d.caption("laDay"), dayRed ? QStringLiteral("99") : QStringLiteral("1"));

    // Correcting every input publishes a fresh ID, and Add comes back without
    // another edit of the third line.
    d.replaceText("eLSDYear", QStringLiteral("13"));
    d.chooseDay(0, 1);
    d.replaceText("eSerial", QStringLiteral("a"));
    // Year 13 differs from the start-up year 12, so these results cannot be left over from the ID
    // computed before the bad input.
    QCOMPARE(d.caption("laIDString"), QStringLiteral("Nf-13101a"));
    QCOMPARE(d.caption("laDebug"), QStringLiteral("513000100"));
    QCOMPARE(WindowDriver::clipboardText(), QStringLiteral("Nf13101a"));
    QVERIFY(d.control<QPushButton>("buAdd")->isEnabled());
    QVERIFY(!d.panelIsRed("paDay"));
    QVERIFY(!d.panelIsRed("paSerial"));
}

// Input is judged after each keystroke: the 0 replaces the selected 12 and is invalid as a lone
// digit, then the 3 completes 03, which keeps its leading zero in the ID and the check digits.
void BookIdWindowTest::intermediateYearTextIsInvalid()
{
    const WindowDriver &d = *m_driver;
    auto *year = d.control<QLineEdit>("eLSDYear");
    year->selectAll();
    QTest::keyClick(year, Qt::Key_0);
    QCOMPARE(d.caption("laIDString"), QStringLiteral("Some data invalid"));
    QTest::keyClick(year, Qt::Key_3);
    QCOMPARE(d.caption("laDebug"), QStringLiteral("503000100"));
    QCOMPARE(WindowDriver::clipboardText(), QStringLiteral("Qf03101a"));
}

// The buttons for v, w and x are named buY3, buY2 and buY1, counted back from y, so the letter
// cannot be read off the name.
void BookIdWindowTest::serialButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("letter");
    QTest::newRow("a") << "buA"
                       << "a";
    QTest::newRow("b") << "buB"
                       << "b";
    QTest::newRow("c") << "buC"
                       << "c";
    QTest::newRow("d") << "buD"
                       << "d";
    QTest::newRow("e") << "buE"
                       << "e";
    QTest::newRow("v") << "buY3"
                       << "v";
    QTest::newRow("w") << "buY2"
                       << "w";
    QTest::newRow("x") << "buY1"
                       << "x";
    QTest::newRow("y") << "buY"
                       << "y";
    QTest::newRow("z") << "buZ"
                       << "z";
}

void BookIdWindowTest::serialButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, letter);

    const WindowDriver &d = *m_driver;
    // Starting from a letter that no button gives makes the click a real change in every row,
    // including "a", which is the serial at start-up.
    d.replaceText("eSerial", QStringLiteral("Q")); // invalid, and no button's letter
    QVERIFY(d.panelIsRed("paSerial"));
    d.click(qPrintable(button));

    QCOMPARE(d.control<QLineEdit>("eSerial")->text(), letter);
    QVERIFY(!d.panelIsRed("paSerial"));
    QCOMPARE(d.caption("laIDString").mid(1), QStringLiteral("f-12101") + letter);
    QCOMPARE(WindowDriver::clipboardText().mid(1), QStringLiteral("f12101") + letter);
}

// The serial is already "a", so the marker surviving the click on buA shows that nothing was
// computed. The click on buB then proves that the marker does give way when the letter changes.
void BookIdWindowTest::serialButtonOfCurrentLetterRecomputesNothing()
{
    const WindowDriver &d = *m_driver;
    WindowDriver::setClipboardText(QStringLiteral("copied by the user"));
    d.click("buA");
    QCOMPARE(WindowDriver::clipboardText(), QStringLiteral("copied by the user"));

    d.click("buB");
    QCOMPARE(WindowDriver::clipboardText().mid(1), QStringLiteral("f12101b"));
}

// At 24 and at 15 a further step leaves the century alone but still copies the ID again, unlike a
// click on the current serial letter. The bounds keep the first check digit to one place: 15 gives
// 0 and 24 gives 9.
void BookIdWindowTest::centuryStaysWithinBounds()
{
    const WindowDriver &d = *m_driver;
    d.stepCenturyTo(24);
    WindowDriver::setClipboardText(QStringLiteral("copied by the user"));
    d.click("buCentUp");
    QCOMPARE(d.caption("laCentury"), QStringLiteral("24"));
    QCOMPARE(WindowDriver::clipboardText().mid(1), QStringLiteral("j12101a")); // written again

    d.stepCenturyTo(15);
    WindowDriver::setClipboardText(QStringLiteral("copied by the user"));
    d.click("buCentDown");
    QCOMPARE(d.caption("laCentury"), QStringLiteral("15"));
    QCOMPARE(d.caption("laDebug"), QStringLiteral("012000100"));
    QCOMPARE(WindowDriver::clipboardText().mid(1), QStringLiteral("a12101a"));
}

// Goes through the 40 pairs from 39 down to 00. Just 00 is invalid; 32 to 39 still give an ID.
void BookIdWindowTest::dayFollowsEveryButtonPair()
{
    const WindowDriver &d = *m_driver;
    // Units first, then tens, then back: each change must re-read both groups.
    for (int tens = 3; tens >= 0; --tens) {
        for (int units = 9; units >= 0; --units) {
            // When the tens change, this click still meets the old tens button: after 30 it makes
            // 39, and the next click turns that into 29.
            d.click(qPrintable(QStringLiteral("rbDayUnits%1").arg(units)));
            d.click(qPrintable(QStringLiteral("rbDayTens%1").arg(tens)));
            const int day = 10 * tens + units;
            QCOMPARE(d.caption("laDay"), QString::number(day == 0 ? 99 : day));
            QCOMPARE(d.panelIsRed("paDay"), day == 0);
            // Characters 6 and 7 of the displayed ID, counted from 0, are the day in two digits:
            // "01" in hf-12101a.
            if (day == 0)
                QCOMPARE(d.caption("laIDString"), QStringLiteral("Some data invalid"));
            else
                QCOMPARE(d.caption("laIDString").mid(6, 2), QString::asprintf("%02d", day));
        }
    }
}

// January, "0x" and "x1" are the start-up choices, so the first three clicks hit buttons that are
// already checked and must not copy the ID again.
void BookIdWindowTest::clickOnCheckedRadioChangesNothing()
{
    const WindowDriver &d = *m_driver;
    WindowDriver::setClipboardText(QStringLiteral("copied by the user"));
    d.click("rbJan");
    d.click("rbDayTens0");
    d.click("rbDayUnits1");
    QCOMPARE(WindowDriver::clipboardText(), QStringLiteral("copied by the user"));

    // "1x" while "x1" is checked gives day 11.
    d.click("rbDayTens1");
    QCOMPARE(d.caption("laDay"), QStringLiteral("11"));
    QCOMPARE(d.caption("laIDString").mid(1), QStringLiteral("f-12111a"));
}

void BookIdWindowTest::clicksOnPreviewAndLabelsChangeNothing()
{
    const WindowDriver &d = *m_driver;
    WindowDriver::setClipboardText(QStringLiteral("copied by the user"));
    // Gathers the text of each label in the window, so that a change in one the test does not name
    // is noticed too.
    const auto captions = [&d] {
        QStringList texts;
        for (const QLabel *label : d.window()->findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    };
    const QStringList before = captions();
    d.click("Label1");
    d.click("laCheckSumValue");
    QTest::mouseClick(d.control("paBookPlate"), Qt::LeftButton, {}, QPoint(300, 10));
    QCOMPARE(captions(), before);
    QCOMPARE(WindowDriver::clipboardText(), QStringLiteral("copied by the user"));
    QVERIFY(!d.control<QPushButton>("buAdd")->isEnabled());
}

// The ID does not depend on the third line, yet an edit there copies it again. The marker is
// renewed for each key, since the copy made for X would otherwise hide a missing one for
// Backspace.
void BookIdWindowTest::thirdLineEditsCopyTheIdAgain()
{
    const WindowDriver &d = *m_driver;
    auto *thirdLine = d.control<QLineEdit>("eThirdLine");
    // Puts the cursor at the end with nothing selected, so Backspace takes away just the typed
    // character.
    thirdLine->end(false);
    for (const Qt::Key key : {Qt::Key_X, Qt::Key_Backspace}) {
        WindowDriver::setClipboardText(QStringLiteral("copied by the user"));
        QTest::keyClick(thirdLine, key);
        QCOMPARE(WindowDriver::clipboardText(), QStringLiteral("hf12101a"));
    }
}

void BookIdWindowTest::invalidDayShowsRedBehindItsControls()
{
    const WindowDriver &d = *m_driver;
    // Reads a pixel from a picture of the whole window, so the colour is what the user sees there,
    // with parents and children drawn together. The point is given in the panel's coordinates and
    // must be mapped to the window's first.
    const auto colourAt = [&d](const char *panelName, QPoint point) {
        const QWidget *panel = d.control(panelName);
        const QPoint inWindow = panel->mapTo(d.window(), point);
        return QColor(d.window()->grab().toImage().pixel(inWindow));
    };
    // Empty spots: right of the tens buttons, and between "x4" and "x9" rows.
    const QPoint besideTens(180, 12);
    const QPoint besideDayLabel(2, 30);
    // Rules out that the spot was red before the day became invalid.
    QVERIFY(colourAt("paDayTens", besideTens) != QColor(Qt::red));

    d.chooseDay(0, 0);
    QCOMPARE(colourAt("paDayTens", besideTens), QColor(Qt::red));
    QCOMPARE(colourAt("paDaysUnits", besideDayLabel), QColor(Qt::red));

    // The day label is transparent: each of its pixels is the panel's red, or
    // the label's black text drawn over it.
    const QWidget *dayLabel = d.control("laDay");
    // Grabs the window, cut to the label's rectangle, and not the label itself, so that the panel
    // showing through is in the picture.
    const QImage label =
        d.window()
            ->grab(QRect(dayLabel->mapTo(d.window(), QPoint(0, 0)), dayLabel->size()))
            .toImage();
    // A null image has no pixels, and the loops below would check nothing.
    QVERIFY(!label.isNull());
    int pureRed = 0;
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            const QColor colour = label.pixelColor(x, y);
            // Black text smoothed over red gives darker reds, with green and blue at 0; a label
            // background of white or grey would bring in both.
            QVERIFY2(
                colour.green() == 0 && colour.blue() == 0,
                qPrintable(
                    QStringLiteral("(%1,%2) in laDay is %3").arg(x).arg(y).arg(colour.name())));
            pureRed += colour == QColor(Qt::red);
        }
    }
    // Black pixels pass the check above as well, so at least one in full red must show that the
    // panel is visible behind the text.
    QVERIFY(pureRed > 0);
}

void BookIdWindowTest::resizingMovesNoControl()
{
    const WindowDriver &d = *m_driver;
    // Geometry is relative to the parent, so a control inside a panel is compared by its place in
    // that panel. Widgets without a name, and Qt's own inner ones named "qt_", are left out, as
    // their layout is not the form's.
    const auto geometries = [&d] {
        QMap<QString, QRect> controls;
        for (const QWidget *widget : d.window()->findChildren<QWidget *>()) {
            if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(u"qt_"))
                controls.insert(widget->objectName(), widget->geometry());
        }
        return controls;
    };
    const QMap<QString, QRect> before = geometries();
    QVERIFY(before.contains(QStringLiteral("meBookPlates"))); // the window layout test counts them
    // One size above and one below the start-up size of 590 by 515.
    d.window()->resize(900, 700);
    QCOMPARE(geometries(), before);
    d.window()->resize(300, 200);
    QCOMPARE(geometries(), before);
}

QTEST_MAIN(BookIdWindowTest)
#include "tst_bookidwindow.moc"
