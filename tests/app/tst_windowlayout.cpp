/*
 * Builds the window from its Ui description alone, on a plain QWidget, and checks that the result
 * matches figures written down here. The controls table feeds both control(), which looks up each
 * row's widget and compares it, and noOtherControls(), which compares the full sets of names so
 * that an extra control fails as well. tabOrder() walks the focus chain, and designTimeState()
 * covers properties the table has no column for. The tests find widgets by object name, so
 * renaming a control in the description means changing it here too.
 */
#include "app/bookplatelist.h"
#include "ui_rv61u1.h"

#include <QTest>

namespace {

// Every control of the window description: its class, parent, caption (none
// where start-up sets it) and geometry.
struct ControlRow
{
    // Serves both as the object name to look up and as the data tag of the row in control().
    const char *name;
    // Compared with the widget's own meta-object name, so a base class does not pass: a plain
    // QPlainTextEdit would fail the BookplateList row.
    const char *className;
    // The direct parent. "TRV61f1" is the form itself, which gets that object name from setupUi()
    // because init() leaves it unnamed.
    const char *parentName;
    // With nullptr, control() skips the text comparison altogether; it does not demand an empty
    // text.
    const char *caption;
    // Position and size in the parent's coordinates. rbJan at (8, 0) inside paMonths at (16, 88)
    // therefore appears at (24, 88) in the window.
    QRect geometry;
};

// The order of the rows carries no meaning, as tab order has its own list in tabOrder(). A control
// added to the window needs a row here, or noOtherControls() fails.
const ControlRow controls[] = {
    {"buQuit", "QPushButton", "TRV61f1", "&Quit", QRect(289, 16, 74, 23)},
    {"paBookPlate", "QFrame", "TRV61f1", nullptr, QRect(16, 416, 340, 72)},
    {"laBookPlateFirstLine", "QLabel", "paBookPlate", nullptr, QRect(88, 8, 107, 16)},
    {"laBookPlateSecondLine", "QLabel", "paBookPlate", nullptr, QRect(88, 24, 124, 16)},
    {"Label1", "QLabel", "paBookPlate", "Bookplate: ", QRect(8, 8, 60, 16)},
    {"eThirdLine", "QLineEdit", "paBookPlate", nullptr, QRect(92, 40, 236, 23)},
    {"Label2", "QLabel", "TRV61f1", "Hundreds part of year (15-24)", QRect(96, 23, 156, 16)},
    {"laCentury", "QLabel", "TRV61f1", nullptr, QRect(16, 23, 52, 16)},
    {"buCentUp", "QPushButton", "TRV61f1", "Up", QRect(33, 16, 35, 17)},
    {"buCentDown", "QPushButton", "TRV61f1", "Down", QRect(33, 32, 35, 17)},
    {"Label3", "QLabel", "TRV61f1", "Checksum is:", QRect(16, 348, 71, 16)},
    {"laCheckSumValue", "QLabel", "TRV61f1", nullptr, QRect(92, 348, 24, 16)},
    {"Label4", "QLabel", "TRV61f1", "ID string, including checksum:", QRect(128, 348, 161, 16)},
    {"laIDString", "QLabel", "TRV61f1", nullptr, QRect(296, 348, 52, 16)},
    {"Label5", "QLabel", "TRV61f1", "Last two digits of year, e.g. \"03\" for 2003",
     QRect(72, 56, 211, 16)},
    {"eLSDYear", "QLineEdit", "TRV61f1", nullptr, QRect(16, 56, 40, 23)},
    {"buAdd", "QPushButton", "TRV61f1", "&Add", QRect(16, 376, 75, 25)},
    {"buPrint", "QPushButton", "TRV61f1", "&Print", QRect(96, 376, 75, 25)},
    {"laDebug", "QLabel", "TRV61f1", nullptr, QRect(176, 496, 45, 16)},
    {"paMonths", "QFrame", "TRV61f1", nullptr, QRect(16, 88, 340, 56)},
    {"rbJan", "QRadioButton", "paMonths", "Jan", QRect(8, 0, 37, 19)},
    {"rbFeb", "QRadioButton", "paMonths", "Feb", QRect(56, 0, 39, 19)},
    {"rbMar", "QRadioButton", "paMonths", "Mar", QRect(113, 0, 41, 19)},
    {"rbMay", "QRadioButton", "paMonths", "May", QRect(221, 0, 43, 19)},
    {"rbAug", "QRadioButton", "paMonths", "Aug", QRect(56, 24, 42, 19)},
    {"rbJly", "QRadioButton", "paMonths", "Jly", QRect(8, 24, 33, 19)},
    {"rbJun", "QRadioButton", "paMonths", "Jun", QRect(278, 0, 38, 19)},
    {"rbApr", "QRadioButton", "paMonths", "Apr", QRect(167, 0, 39, 19)},
    {"rbSep", "QRadioButton", "paMonths", "Sep", QRect(113, 24, 39, 19)},
    {"rbOct", "QRadioButton", "paMonths", "Oct", QRect(167, 24, 39, 19)},
    {"rbNov", "QRadioButton", "paMonths", "Nov", QRect(221, 24, 42, 19)},
    {"rbDec", "QRadioButton", "paMonths", "Dec", QRect(278, 24, 40, 19)},
    {"paDay", "QFrame", "TRV61f1", nullptr, QRect(16, 152, 340, 104)},
    {"paDayTens", "QFrame", "paDay", nullptr, QRect(104, 8, 186, 24)},
    {"rbDayTens0", "QRadioButton", "paDayTens", "0x", QRect(16, 0, 31, 19)},
    {"rbDayTens1", "QRadioButton", "paDayTens", "1x", QRect(56, 0, 31, 19)},
    {"rbDayTens2", "QRadioButton", "paDayTens", "2x", QRect(96, 0, 31, 19)},
    {"rbDayTens3", "QRadioButton", "paDayTens", "3x", QRect(136, 0, 31, 19)},
    {"paDaysUnits", "QFrame", "paDay", nullptr, QRect(56, 40, 234, 58)},
    {"rbDayUnits0", "QRadioButton", "paDaysUnits", "x0", QRect(16, 8, 31, 19)},
    {"rbDayUnits1", "QRadioButton", "paDaysUnits", "x1", QRect(64, 8, 31, 19)},
    {"rbDayUnits2", "QRadioButton", "paDaysUnits", "x2", QRect(104, 8, 31, 19)},
    {"rbDayUnits3", "QRadioButton", "paDaysUnits", "x3", QRect(144, 8, 31, 19)},
    {"rbDayUnits4", "QRadioButton", "paDaysUnits", "x4", QRect(176, 8, 31, 19)},
    {"rbDayUnits5", "QRadioButton", "paDaysUnits", "x5", QRect(16, 32, 31, 19)},
    {"rbDayUnits6", "QRadioButton", "paDaysUnits", "x6", QRect(64, 32, 31, 19)},
    {"rbDayUnits7", "QRadioButton", "paDaysUnits", "x7", QRect(104, 32, 31, 19)},
    {"rbDayUnits8", "QRadioButton", "paDaysUnits", "x8", QRect(144, 32, 31, 19)},
    {"rbDayUnits9", "QRadioButton", "paDaysUnits", "x9", QRect(176, 32, 31, 19)},
    {"laDay", "QLabel", "paDay", nullptr, QRect(16, 46, 30, 16)},
    {"Label8", "QLabel", "paDay", "Day of month", QRect(16, 8, 74, 16)},
    {"paSerial", "QFrame", "TRV61f1", nullptr, QRect(16, 264, 340, 74)},
    {"buA", "QPushButton", "paSerial", "a", QRect(56, 7, 23, 17)},
    {"buB", "QPushButton", "paSerial", "b", QRect(88, 7, 19, 17)},
    {"buC", "QPushButton", "paSerial", "c", QRect(120, 8, 16, 16)},
    {"eSerial", "QLineEdit", "paSerial", nullptr, QRect(8, 24, 33, 23)},
    {"buD", "QPushButton", "paSerial", "d", QRect(148, 8, 16, 16)},
    {"buE", "QPushButton", "paSerial", "e", QRect(176, 8, 16, 16)},
    {"buY", "QPushButton", "paSerial", "y", QRect(288, 32, 16, 24)},
    {"buZ", "QPushButton", "paSerial", "z", QRect(312, 32, 16, 24)},
    {"Label6", "QLabel", "paSerial", "... or enter letter by hand", QRect(200, 8, 130, 16)},
    {"Label7", "QLabel", "paSerial", "Reserved for special cases:", QRect(56, 40, 139, 16)},
    {"buY1", "QPushButton", "paSerial", "x", QRect(256, 32, 16, 24)},
    {"buY2", "QPushButton", "paSerial", "w", QRect(226, 32, 16, 24)},
    {"buY3", "QPushButton", "paSerial", "v", QRect(200, 32, 16, 24)},
    {"Label10", "QLabel", "paSerial", "Serial", QRect(16, 7, 29, 16)},
    {"meBookPlates", "BookplateList", "TRV61f1", nullptr, QRect(376, 16, 200, 450)},
    {"buClearMemo", "QPushButton", "TRV61f1", "&Clear memo", QRect(289, 48, 75, 25)},
    {"Label9", "QLabel", "TRV61f1", "Checksum calculated upon:", QRect(16, 496, 148, 16)},
    {"Label11", "QLabel", "TRV61f1", "Up to 6 before printing", QRect(184, 376, 121, 16)},
    {"laPlates", "QLabel", "TRV61f1", nullptr, QRect(184, 392, 41, 16)},
};

} // namespace

// The window description itself, before any start-up code has run.
class WindowLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // Qt Test calls this before init(), so the rows must come from the table and cannot read
    // m_form.
    void control_data();
    void control();
    void noOtherControls();
    void tabOrder();
    void designTimeState();

private:
    // Valid between init() and cleanup(), which Qt Test runs around each test function and around
    // each single row of control(). No test sees changes another one made to the form.
    QWidget *m_form = nullptr;
};

void WindowLayoutTest::init()
{
    m_form = new QWidget;
    // A local is enough: the Ui struct holds just pointers, while the widgets become descendants
    // of m_form and live on after it goes out of scope.
    Ui::TRV61f1 ui;
    ui.setupUi(m_form);
}

void WindowLayoutTest::cleanup()
{
    // Takes all the child widgets with it. Qt Test calls cleanup() after a failed test too, so an
    // early return from a check leaks no form.
    delete m_form;
}

void WindowLayoutTest::control_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");

    for (const ControlRow &row : controls) {
        // The column order must match the addColumn() calls above. A missing caption is passed as
        // a null QString, which control() can tell from an empty one.
        QTest::newRow(row.name) << QString::fromLatin1(row.className)
                                << QString::fromLatin1(row.parentName)
                                << (row.caption ? QString::fromUtf8(row.caption) : QString())
                                << row.geometry;
    }
}

void WindowLayoutTest::control()
{
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);

    // The search is recursive, so controls nested two panels deep, such as rbDayTens0 in paDayTens
    // in paDay, are found from the form.
    const auto *widget = m_form->findChild<QWidget *>(QTest::currentDataTag());
    // A failed QVERIFY returns from the function, so a name that is not found, or belongs to no
    // widget, ends here before the pointer is used.
    QVERIFY(widget);
    QCOMPARE(widget->metaObject()->className(), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(widget->geometry(), geometry);
    if (caption.isNull())
        return;
    // QLabel and QAbstractButton share no text() in a common base, hence the two branches.
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        QCOMPARE(label->text(), caption);
        // Qt's default for a label is AutoText, which would guess between plain and rich text from
        // the content.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    } else {
        // The cast relies on the table: rows that have a caption and are not labels are push or
        // radio buttons. A caption given to a QLineEdit or QFrame row would yield a null pointer
        // here.
        QCOMPARE(qobject_cast<const QAbstractButton *>(widget)->text(), caption);
    }
}

void WindowLayoutTest::noOtherControls()
{
    QSet<QString> named;
    // Also returns the widgets Qt creates inside others, such as the viewport of the bookplate
    // list. These are unnamed or carry a "qt_" name, and the condition below leaves them out.
    for (const QWidget *widget : m_form->findChildren<QWidget *>()) {
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(u"qt_"))
            named.insert(widget->objectName());
    }
    QSet<QString> expected;
    for (const ControlRow &row : controls)
        expected.insert(QString::fromLatin1(row.name));
    // A set drops duplicates, so a name entered twice would make it smaller than the array.
    // Without this check the comparison below would not notice.
    QCOMPARE(expected.size(), qsizetype(std::size(controls))); // no row twice
    // Equality works in both directions: it fails for a row without a control and for a control
    // without a row.
    QCOMPARE(named, expected);
}

void WindowLayoutTest::tabOrder()
{
    // The order is not the visual one and must be kept as listed: the months run Mar, May, Aug,
    // Jly, Jun, Apr, and the day units go from 0 to 8, then down to 1, and end with 9.
    const QStringList expected{
        "buQuit",      "eThirdLine",  "buCentUp",     "buCentDown",  "eLSDYear",    "buAdd",
        "buPrint",     "rbJan",       "rbFeb",        "rbMar",       "rbMay",       "rbAug",
        "rbJly",       "rbJun",       "rbApr",        "rbSep",       "rbOct",       "rbNov",
        "rbDec",       "rbDayTens0",  "rbDayTens1",   "rbDayTens2",  "rbDayTens3",  "rbDayUnits0",
        "rbDayUnits8", "rbDayUnits7", "rbDayUnits6",  "rbDayUnits5", "rbDayUnits4", "rbDayUnits3",
        "rbDayUnits2", "rbDayUnits1", "rbDayUnits9",  "buA",         "buB",         "buC",
        "eSerial",     "buD",         "buE",          "buY",         "buZ",         "buY1",
        "buY2",        "buY3",        "meBookPlates", "buClearMemo"};
    QStringList chain;
    // The focus chain is a ring through all widgets of the window, including labels, panels and
    // Qt's inner ones. The walk starts after the form and ends on coming back to it, and names not
    // in the list are passed over.
    for (QWidget *w = m_form->nextInFocusChain(); w != m_form; w = w->nextInFocusChain()) {
        if (expected.contains(w->objectName()))
            chain.append(w->objectName());
    }
    QCOMPARE(chain, expected);
}

void WindowLayoutTest::designTimeState()
{
    QCOMPARE(m_form->size(), QSize(591, 534));
    // Push buttons are not checkable by default, so the description has to set this.
    QVERIFY(m_form->findChild<QPushButton *>("buQuit")->isCheckable());
    // Both this button and rbDayUnits9 can be checked at once because radio buttons exclude each
    // other only among siblings, and the tens and units sit in separate panels.
    QVERIFY(m_form->findChild<QRadioButton *>("rbDayTens0")->isChecked());
    QVERIFY(m_form->findChild<QRadioButton *>("rbDayUnits9")->isChecked());
    // No month is preselected by the description. On failure the message names the month that was.
    for (const QRadioButton *month :
         m_form->findChild<QFrame *>("paMonths")->findChildren<QRadioButton *>())
        QVERIFY2(!month->isChecked(), qPrintable(month->objectName()));

    const auto *checkCharacter = m_form->findChild<QLabel *>("laCheckSumValue");
    QCOMPARE(checkCharacter->alignment(), Qt::AlignCenter);
    // A label does not paint the background colour of its palette unless this is set.
    QVERIFY(checkCharacter->autoFillBackground());

    const auto *memo = m_form->findChild<BookplateList *>("meBookPlates");
    QVERIFY(memo->isReadOnly());
    // Together with the horizontal bar switched off, a line wider than the list neither wraps nor
    // brings up a scroll bar; just the vertical bar appears on demand.
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // The name filter is needed because QLabel and QPlainTextEdit derive from QFrame as well, and
    // would otherwise be held to the panels' raised frame.
    for (const QFrame *panel : m_form->findChildren<QFrame *>(QRegularExpression("^pa"))) {
        QCOMPARE(panel->frameShape(), QFrame::Panel);
        QCOMPARE(panel->frameShadow(), QFrame::Raised);
    }
}

// Widgets need a QApplication, which QTEST_MAIN creates as QtWidgets is in use.
QTEST_MAIN(WindowLayoutTest)
#include "tst_windowlayout.moc"
