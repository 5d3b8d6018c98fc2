#include "app/applicationfont.h"
#include "tests/support/captiontextrect.h"
#include "ui_rv61u1.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

const QString preferredFace = QStringLiteral("Liberation Sans");
const QString defaultFace = QStringLiteral("DejaVu Sans");
const QString missingFace = QStringLiteral("No Such Face For RV61");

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
    void windowCaptions_data();
    void windowCaptions();
    void programFont();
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
    const ApplicationFont fontChoice({{text, room, radioButton}}, faces);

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
    const ApplicationFont fontChoice({{QStringLiteral("Serial"), 10000, false}}, {preferredFace});
    QCOMPARE(fontChoice.choose(toolkitDefault).pointSize(), QFontInfo(toolkitDefault).pointSize());
    QVERIFY(QFontInfo(toolkitDefault).pointSize() > 20);
}

// The room runs to the nearest control on the right that shares some of the
// caption's height, or to the inner edge of the parent's frame.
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
    place(new QPushButton(panel), "rightBelow", {60, 26, 20, 20});       // no shared height
    place(new QPushButton(panel), "rightOverlapping", {90, 20, 20, 20}); // shares one row
    place(new QPushButton(panel), "leftWide", {0, 10, 120, 4});          // begins further left
    place(new QRadioButton(QStringLiteral("last"), panel), "rbLast", {200, 50, 40, 19});
    place(new QLabel(QStringLiteral("placeholder"), panel), "laValue", {10, 60, 40, 16});

    const QList<ApplicationFont::Caption> captions = ApplicationFont::captionsOf(form);
    QCOMPARE(captions.size(), 2);
    QCOMPARE(captions[0].text, u"first");
    QCOMPARE(captions[0].room, 80);
    QVERIFY(!captions[0].radioButton);
    QCOMPARE(captions[1].text, u"last");
    QCOMPARE(captions[1].room, 300 - 2 - 200);
    QVERIFY(captions[1].radioButton);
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
    // 11 static labels and 26 radio buttons.
    QCOMPARE(captions.size(), 37);
    QCOMPARE(ApplicationFont(captions, {}).fits(QFont(face, pointSize)), fits);
}

void ApplicationFontTest::programFont()
{
    QWidget form;
    Ui::TRV61f1().setupUi(&form);
    const QFont chosen = ApplicationFont::forForm(form, QFont(defaultFace, 9));
    QCOMPARE(QFontInfo(chosen).family(), preferredFace);
    QCOMPARE(chosen.pointSize(), 8);
}

QTEST_MAIN(ApplicationFontTest)
#include "tst_applicationfont.moc"
