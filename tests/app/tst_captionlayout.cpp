#include "app/applicationfont.h"
#include "app/fittedfont.h"
#include "bookid/bookid.h"
#include "tests/support/captiontextrect.h"
#include "tests/support/windowdriver.h"

#include <QFontInfo>

// Every caption of the running window is shown whole in the font the
// program chooses: in the state a user reaches, each label's and radio
// button's text lies inside its own control and its parent and runs into no
// other control.
class CaptionLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void captionsWhole_data();
    void captionsWhole();

private:
    struct Inputs
    {
        int century;
        QString year;
        int month;
        QString serial;
        QString displayed;
    };
    static Inputs widestIdInputs();
    static void bringAbout(const QString &state, const WindowDriver &driver);
};

namespace {

QString describe(const QWidget &widget)
{
    const QRect r = widget.geometry();
    return QStringLiteral("%1 (%2,%3 %4x%5)")
        .arg(widget.objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

bool drawnAbove(const QWidget &upper, const QWidget &lower)
{
    const QObjectList stacking = upper.parentWidget()->children();
    return stacking.indexOf(&upper) > stacking.indexOf(&lower);
}

// "Some data invalid" is the one caption allowed to run a little over the
// list's left edge, as long as it is drawn above it.
bool allowedOverlap(const QWidget &control, const QWidget &sibling, const QRect &text)
{
    return control.objectName() == u"laIDString" && sibling.objectName() == u"meBookPlates" &&
           text.intersected(sibling.geometry()).width() <= 10 && drawnAbove(control, sibling);
}

QStringList faultsOf(const QWidget &control)
{
    QStringList faults;
    const QRect text = captionTextRect(control);
    const QString where = QStringLiteral("\"%1\" of %2 at %3,%4 %5x%6")
                              .arg(control.property("text").toString(), control.objectName())
                              .arg(text.x())
                              .arg(text.y())
                              .arg(text.width())
                              .arg(text.height());
    if (!control.geometry().contains(text))
        faults.append(where + QStringLiteral(" is cut by its own edge ") + describe(control));
    const QWidget &parent = *control.parentWidget();
    if (!parent.contentsRect().contains(text))
        faults.append(where + QStringLiteral(" runs out of ") + describe(parent));
    for (const QWidget *sibling : parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (sibling == &control || !sibling->isVisible())
            continue;
        // Touching is fine: the rectangles must share pixels to overlap.
        if (text.intersects(sibling->geometry()) && !allowedOverlap(control, *sibling, text))
            faults.append(where + QStringLiteral(" runs into ") + describe(*sibling));
    }
    return faults;
}

// A control of fixed size shows its text whole: a push button's inside its
// frame, an edit's line of text inside its height.
QStringList faultsOfFixedSize(const QWidget &control)
{
    const QString where =
        QStringLiteral("\"%1\" of %2").arg(control.property("text").toString(), describe(control));
    if (const auto *edit = qobject_cast<const QLineEdit *>(&control)) {
        const int needed = edit->minimumSizeHint().height();
        if (needed > edit->height())
            return {where + QStringLiteral(" needs a height of %1").arg(needed)};
        return {};
    }
    const auto &button = static_cast<const QPushButton &>(control);
    QStyleOptionButton option;
    option.initFrom(&button);
    const QRect contents =
        button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const QRect text = button.style()->itemTextRect(button.fontMetrics(), contents,
                                                    Qt::AlignCenter | Qt::TextShowMnemonic,
                                                    button.isEnabled(), button.text());
    if (!contents.contains(text))
        return {where + QStringLiteral(" is cut: its text takes %1x%2 of %3x%4")
                            .arg(text.width())
                            .arg(text.height())
                            .arg(contents.width())
                            .arg(contents.height())};
    return {};
}

QStringList faultsOfWindow(const QWidget &window)
{
    QStringList faults;
    for (const QWidget *control : window.findChildren<QWidget *>()) {
        if (qobject_cast<const QLabel *>(control) || qobject_cast<const QRadioButton *>(control))
            faults += faultsOf(*control);
        if (qobject_cast<const QPushButton *>(control) || qobject_cast<const QLineEdit *>(control))
            faults += faultsOfFixedSize(*control);
    }
    return faults;
}

// A platform theme sets its own font once the event loop runs: the window
// fits its font again then.
void waitForFittedFont(const WindowDriver &driver)
{
    const FittedFont *fitted = driver.window()->findChild<FittedFont *>();
    QVERIFY(fitted);
    // A deadline for a busy machine; it is met at once.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::font(), fitted->font(), 60000);
}

} // namespace

void CaptionLayoutTest::initTestCase()
{
    // What the platform theme of the run gives, before the window changes
    // it, so that a run meant for a theme cannot pass without it.
    const int themePointSize = qEnvironmentVariableIntValue("RV61_THEME_POINT_SIZE");
    if (themePointSize != 0)
        QCOMPARE(QFontInfo(QApplication::font()).pointSize(), themePointSize);
    const QString expectedStyle = qEnvironmentVariable("RV61_EXPECTED_STYLE");
    if (!expectedStyle.isEmpty())
        QCOMPARE(QApplication::style()->name(), expectedStyle);
    // The window chooses the program's font as it is built: the first one
    // is built in the font the theme gave, later ones in the fitted font.
    const WindowDriver started;
    waitForFittedFont(started);
    const QStringList faults = faultsOfWindow(*started.window());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    // The face the run expects, so that a run meant for the fallback face
    // cannot pass in the preferred one.
    const QString expectedFace = qEnvironmentVariable("RV61_EXPECTED_FACE");
    if (!expectedFace.isEmpty())
        QCOMPARE(QFontInfo(QApplication::font()).family(), expectedFace);
}

// The ID whose displayed text is widest in the program's font.
CaptionLayoutTest::Inputs CaptionLayoutTest::widestIdInputs()
{
    const QFontMetrics metrics(QApplication::font());
    Inputs widest{};
    int widestWidth = -1;
    // Digits share one width, so the year only matters for the check
    // character it leads to; the day is left at 1 for the same reason.
    for (int century = 15; century <= 24; ++century) {
        for (int month = 0; month < 12; ++month) {
            for (char serial = 'a'; serial <= 'z'; ++serial) {
                for (int year = 0; year < 100; ++year) {
                    const BookIdInputs inputs{quint8(century),
                                              QStringLiteral("%1").arg(year, 2, 10, QChar('0')),
                                              quint8(month), 1, QString(QChar(serial))};
                    const BookId id =
                        composeBookId(inputs, checkAlphabet, quint8(checkAlphabet.size()));
                    const int width = metrics.horizontalAdvance(id.displayed());
                    if (width > widestWidth) {
                        widestWidth = width;
                        widest = {century, inputs.year, month, inputs.serial, id.displayed()};
                    }
                }
            }
        }
    }
    return widest;
}

void CaptionLayoutTest::bringAbout(const QString &state, const WindowDriver &driver)
{
    if (state == u"invalid year") {
        driver.replaceText("eLSDYear", QStringLiteral("1"));
    } else if (state == u"invalid day") {
        driver.chooseDay(0, 0);
    } else if (state == u"invalid serial") {
        driver.replaceText("eSerial", QStringLiteral("A"));
    } else if (state == u"six bookplates waiting") {
        for (int plate = 1; plate <= 6; ++plate) {
            QTest::keyClicks(driver.control("eThirdLine"), QStringLiteral("x"));
            driver.click("buAdd");
        }
    } else if (state == u"widest ID") {
        const Inputs widest = widestIdInputs();
        driver.stepCenturyTo(widest.century);
        driver.replaceText("eLSDYear", widest.year);
        driver.chooseMonth(widest.month);
        driver.replaceText("eSerial", widest.serial);
    }
}

void CaptionLayoutTest::captionsWhole_data()
{
    QTest::addColumn<QString>("state");
    // A text on screen that shows the state was reached.
    QTest::addColumn<QString>("shown");

    QTest::newRow("start-up") << "start-up"
                              << "hf-12101a";
    QTest::newRow("invalid year") << "invalid year"
                                  << "Some data invalid";
    QTest::newRow("invalid day") << "invalid day"
                                 << "Some data invalid";
    QTest::newRow("invalid serial") << "invalid serial"
                                    << "Some data invalid";
    QTest::newRow("six bookplates waiting") << "six bookplates waiting"
                                            << "Bookplates waiting for printing: 6";
    QTest::newRow("widest ID") << "widest ID" << widestIdInputs().displayed;
}

void CaptionLayoutTest::captionsWhole()
{
    QFETCH(QString, state);
    QFETCH(QString, shown);

    const WindowDriver driver;
    waitForFittedFont(driver);
    bringAbout(state, driver);
    QStringList captions;
    for (const QLabel *label : driver.window()->findChildren<QLabel *>())
        captions.append(label->text());
    QVERIFY2(captions.contains(shown), qPrintable(captions.join(u'|')));

    const QStringList faults = faultsOfWindow(*driver.window());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(CaptionLayoutTest)
#include "tst_captionlayout.moc"
