#include "app/applicationfont.h"
#include "app/fittedfont.h"
#include "tests/support/captiontextrect.h"
#include "ui_rv61u1.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString preferredFace = QStringLiteral("Liberation Sans");
const QString defaultFace = QStringLiteral("DejaVu Sans");
const QString missingFace = QStringLiteral("No Such Face For RV61");

using Kind = ApplicationFont::Caption::Kind;

// Where the caption's text ends in a real control that sized itself to it
// in this face and size.
int textEnd(const QString &text, bool radioButton, const QString &face, int pointSize)
{
    QLabel label(text);
    QRadioButton button(text);
    QWidget &control = radioButton ? static_cast<QWidget &>(button) : label;
    control.setFont(QFont(face, pointSize));
    control.adjustSize();
    return captionTextRect(control).right() + 1;
}

// Counts the changes of the application font that the application is told of.
struct FontChangeCounter : QObject
{
    FontChangeCounter() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange)
            ++count;
        return false;
    }
    int count = 0;
};

} // namespace

class ApplicationFontTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void choose_data();
    void choose();
    void defaultGivenInPixels();
    void roomOfEachCaption();
    void chooseByHeight_data();
    void chooseByHeight();
    void pushButtonCaption_data();
    void pushButtonCaption();
    void windowCaptions_data();
    void windowCaptions();
    void programFont_data();
    void programFont();
    void fontKeptWhenSetLater_data();
    void fontKeptWhenSetLater();
};

void ApplicationFontTest::initTestCase()
{
    for (const QString &face : {preferredFace, defaultFace})
        QVERIFY2(QFontInfo(QFont(face)).family() == face, qPrintable(face + " is not installed"));
}

void ApplicationFontTest::choose_data()
{
    QTest::addColumn<QStringList>("faces");
    QTest::addColumn<int>("defaultSize");
    QTest::addColumn<bool>("radioButton");
    // The caption's room is its width at this size in the expected face;
    // 0 leaves it no room at all, -1 all the room it wants.
    QTest::addColumn<int>("roomAtSize");
    QTest::addColumn<QString>("expectedFace");
    QTest::addColumn<int>("expectedSize");

    const QStringList preferred{preferredFace};
    QTest::newRow("fits at the default size")
        << preferred << 10 << false << -1 << preferredFace << 10;
    QTest::newRow("fits exactly") << preferred << 10 << false << 10 << preferredFace << 10;
    QTest::newRow("fits one size down") << preferred << 10 << false << 9 << preferredFace << 9;
    QTest::newRow("radio button needs room for its indicator")
        << preferred << 11 << true << 9 << preferredFace << 9;
    QTest::newRow("never below the smallest size")
        << preferred << 10 << false << 0 << preferredFace << ApplicationFont::smallestPointSize;
    QTest::newRow("small default grows to the smallest size")
        << preferred << 6 << false << -1 << preferredFace << ApplicationFont::smallestPointSize;
    QTest::newRow("missing face: the default's, fitted")
        << QStringList{missingFace} << 10 << false << 9 << defaultFace << 9;
    QTest::newRow("first installed face")
        << QStringList{missingFace, preferredFace} << 10 << false << 9 << preferredFace << 9;
}

void ApplicationFontTest::choose()
{
    QFETCH(QStringList, faces);
    QFETCH(int, defaultSize);
    QFETCH(bool, radioButton);
    QFETCH(int, roomAtSize);
    QFETCH(QString, expectedFace);
    QFETCH(int, expectedSize);

    const QString text = QStringLiteral("Reserved for special cases:");
    int room = std::numeric_limits<int>::max();
    if (roomAtSize == 0)
        room = 0;
    else if (roomAtSize > 0)
        room = textEnd(text, radioButton, expectedFace, roomAtSize);
    const ApplicationFont fontChoice({{text, room, radioButton ? Kind::RadioButton : Kind::Label}},
                                     faces);

    const QFont chosen = fontChoice.choose(QFont(defaultFace, defaultSize));
    QCOMPARE(QFontInfo(chosen).family(), expectedFace);
    QCOMPARE(chosen.pointSize(), expectedSize);
    if (roomAtSize > 0) {
        // Sizes fitted in whole points: one point more no longer fits.
        QFont larger = chosen;
        larger.setPointSize(expectedSize + 1);
        QVERIFY(!fontChoice.fits(larger));
        QVERIFY(fontChoice.fits(chosen));
    }
}

// A default font set in pixels still sets the largest size tried.
void ApplicationFontTest::defaultGivenInPixels()
{
    QFont toolkitDefault(defaultFace);
    toolkitDefault.setPixelSize(40);
    const ApplicationFont fontChoice({{QStringLiteral("Serial"), 10000}}, {preferredFace});
    QCOMPARE(fontChoice.choose(toolkitDefault).pointSize(), QFontInfo(toolkitDefault).pointSize());
    QVERIFY(QFontInfo(toolkitDefault).pointSize() > 20);
}

// The room runs to the nearest control on the right that shares some of the
// caption's height, or to the inner edge of the parent's frame; down, to the
// nearest control below that shares some of the width the caption may take,
// or to the parent's inner bottom edge. Controls of fixed size have their own.
void ApplicationFontTest::roomOfEachCaption()
{
    QWidget form;
    auto *panel = new QFrame(&form);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setGeometry(0, 0, 300, 100);
    const auto place = [](QWidget *widget, const char *name, QRect geometry) {
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(geometry);
    };
    place(new QLabel(QStringLiteral("first"), panel), "Label1", {10, 10, 40, 16});
    place(new QPushButton(QStringLiteral("below"), panel), "rightBelow", {60, 26, 20, 20});
    place(new QPushButton(QStringLiteral("over"), panel), "rightOverlapping", {90, 20, 20, 20});
    place(new QPushButton(QStringLiteral("wide"), panel), "leftWide", {0, 10, 120, 4});
    place(new QRadioButton(QStringLiteral("last"), panel), "rbLast", {200, 50, 40, 19});
    place(new QLabel(QStringLiteral("placeholder"), panel), "laValue", {10, 60, 40, 16});
    place(new QLabel(QStringLiteral("-"), panel), "laFixed", {250, 10, 24, 16});
    place(new QLineEdit(panel), "eEdit", {150, 80, 40, 18});

    const QLabel *fixedLabel = panel->findChild<QLabel *>(QStringLiteral("laFixed"));
    QMap<QString, ApplicationFont::Caption> byText;
    for (const ApplicationFont::Caption &caption : ApplicationFont::captionsOf(form, {fixedLabel}))
        byText.insert(caption.text, caption);
    QCOMPARE(byText.size(), 8);
    const auto check = [&](const char *text, Kind kind, int room, int heightRoom) {
        const ApplicationFont::Caption caption = byText.value(QLatin1String(text));
        QCOMPARE(int(caption.kind), int(kind));
        QCOMPARE(caption.room, room);
        QCOMPARE(caption.heightRoom, heightRoom);
    };
    // Across up to the button that shares a row; down up to the one below
    // that stands within that room.
    check("first", Kind::Label, 80, 16);
    // The inner edges of the panel, 2 pixels in.
    check("last", Kind::RadioButton, 300 - 2 - 200, 100 - 2 - 50);
    // A text set at run time: its room down is known, its width is not; the
    // room across says how far down to look.
    check("placeholder", Kind::RuntimeLabel, 200 - 10, 80 - 60);
    check("-", Kind::FixedLabel, 24, 16);
    check("below", Kind::PushButton, 20, 20);
    check("", Kind::LineEdit, 40, 18);
}

// A caption that fits across but not down shrinks the font until it does:
// the room down is the height of the real control at 9 pt, and the size
// chosen from 16 pt the largest at which the real control is no taller.
void ApplicationFontTest::chooseByHeight_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("label") << int(Kind::Label);
    QTest::newRow("radio button") << int(Kind::RadioButton);
    QTest::newRow("label with a text set at run time") << int(Kind::RuntimeLabel);
    QTest::newRow("edit") << int(Kind::LineEdit);
}

void ApplicationFontTest::chooseByHeight()
{
    QFETCH(int, kind);

    const QString text = QStringLiteral("Day of month");
    const auto realHeight = [&](int pointSize) {
        const QFont font(preferredFace, pointSize);
        if (Kind(kind) == Kind::LineEdit) {
            QLineEdit edit;
            edit.setFont(font);
            return edit.minimumSizeHint().height();
        }
        QLabel label(text);
        QRadioButton button(text);
        QWidget &control = Kind(kind) == Kind::RadioButton ? static_cast<QWidget &>(button) : label;
        control.setFont(font);
        control.adjustSize();
        return control.height();
    };
    const int room = realHeight(9);
    int expected = 9;
    while (expected < 16 && realHeight(expected + 1) <= room)
        ++expected;
    QVERIFY2(expected < 16, "the real control does not grow with the font");

    const ApplicationFont fontChoice({{text, 10000, Kind(kind), room}}, {preferredFace});
    QCOMPARE(fontChoice.choose(QFont(preferredFace, 16)).pointSize(), expected);
}

// A push button keeps its size: its caption must show whole inside it. The
// century buttons' "Down" read "own" once the font outgrew them.
void ApplicationFontTest::pushButtonCaption_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("fits");
    QTest::newRow("Down, 9 pt") << "Down" << QSize(35, 17) << 9 << true;
    QTest::newRow("Down, 11 pt: too wide and too tall") << "Down" << QSize(35, 17) << 11 << false;
    QTest::newRow("c, 9 pt") << "c" << QSize(16, 16) << 9 << true;
    QTest::newRow("c, 12 pt: too tall") << "c" << QSize(16, 16) << 12 << false;
    QTest::newRow("&Quit, 12 pt") << "&Quit" << QSize(74, 23) << 12 << true;
}

void ApplicationFontTest::pushButtonCaption()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QFETCH(int, pointSize);
    QFETCH(bool, fits);
    const ApplicationFont fontChoice({{text, size.width(), Kind::PushButton, size.height()}}, {});
    QCOMPARE(fontChoice.fits(QFont(preferredFace, pointSize)), fits);
}

// The main window's captions overflow in the toolkit's default font and fit
// at the sizes the program chooses: 8 pt of the preferred face, 7 pt of the
// default one.
void ApplicationFontTest::windowCaptions_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("fits");

    QTest::newRow("default face, 9 pt") << defaultFace << 9 << false;
    QTest::newRow("default face, 8 pt") << defaultFace << 8 << false;
    QTest::newRow("default face, 7 pt") << defaultFace << 7 << true;
    QTest::newRow("preferred face, 9 pt") << preferredFace << 9 << false;
    QTest::newRow("preferred face, 8 pt") << preferredFace << 8 << true;
}

void ApplicationFontTest::windowCaptions()
{
    QFETCH(QString, face);
    QFETCH(int, pointSize);
    QFETCH(bool, fits);

    QWidget form;
    Ui::TRV61f1().setupUi(&form);
    const QList<ApplicationFont::Caption> captions = ApplicationFont::captionsOf(form);
    // 19 labels, 26 radio buttons, 16 push buttons and 3 edits.
    QCOMPARE(captions.size(), 64);
    QCOMPARE(ApplicationFont(captions, {}).fits(QFont(face, pointSize)), fits);
}

// Whatever size the desktop's font has, the window gets the size that fits.
void ApplicationFontTest::programFont_data()
{
    QTest::addColumn<int>("defaultSize");
    QTest::newRow("9 pt") << 9;
    QTest::newRow("12 pt") << 12;
    QTest::newRow("16 pt") << 16;
    QTest::newRow("24 pt") << 24;
}

void ApplicationFontTest::programFont()
{
    QFETCH(int, defaultSize);
    QWidget form;
    Ui::TRV61f1().setupUi(&form);
    const QFont chosen = ApplicationFont::forForm(form, {}).choose(QFont(defaultFace, defaultSize));
    QCOMPARE(QFontInfo(chosen).family(), preferredFace);
    QCOMPARE(chosen.pointSize(), 8);
}

// A font set after start-up, as a platform theme sets its own, is fitted
// again, and the captions sized in it; the program's own change of font
// calls for no other.
void ApplicationFontTest::fontKeptWhenSetLater_data()
{
    QTest::addColumn<QFont>("themeFont");
    QTest::newRow("a larger face and size") << QFont(defaultFace, 16);
    QTest::newRow("the fitted face, larger") << QFont(preferredFace, 12);
    QTest::newRow("a size in pixels") << [] {
        QFont font(defaultFace);
        font.setPixelSize(30);
        return font;
    }();
}

void ApplicationFontTest::fontKeptWhenSetLater()
{
    QFETCH(QFont, themeFont);
    const QFont original = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(original); });

    QWidget form;
    Ui::TRV61f1 ui;
    ui.setupUi(&form);
    const FittedFont fitted(form, {ui.laCheckSumValue});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(QApplication::font(), fitted.font());

    FontChangeCounter changes;
    QApplication::setFont(themeFont);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::font(), fitted.font(), 60000);
    QCOMPARE(QFontInfo(fitted.font()).family(), preferredFace);
    QCOMPARE(fitted.font().pointSize(), 8);
    // The theme's change and the program's, then none.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    QCOMPARE(changes.count, 2);

    for (const QWidget *control : form.findChildren<QWidget *>()) {
        QVERIFY2(!control->testAttribute(Qt::WA_SetFont), qPrintable(control->objectName()));
        QCOMPARE(control->font(), fitted.font());
    }
    // Sized again in the fitted font: as tall as a label of it.
    QLabel sample(ui.Label8->text());
    sample.setFont(fitted.font());
    sample.adjustSize();
    QCOMPARE(ui.Label8->size(), sample.size());
    QCOMPARE(ui.laCheckSumValue->size(), QSize(24, 16));
}

QTEST_MAIN(ApplicationFontTest)
#include "tst_applicationfont.moc"
