/*
 * Checks the geometry of turned labels, spine labels and roll labels. A turned layout starts in a
 * box lying flat, is mapped onto the upright label and compared there in millimetres; a spine ID
 * is fitted into a room and then tried at the next larger size. Fitting works in device units, so
 * the tests that fit text share one PlateFitter, which measures on a 1200 dpi PDF device in memory
 * and is built by initTestCase before the other tests run. The roll and queue tests need no
 * device: they compare paper sizes and media names.
 */
#include "labels/barcode.h"
#include "labels/labelsheet.h"
#include "labels/labelturn.h"
#include "labels/platefitter.h"
#include "labels/rolllabel.h"
#include "labels/sheetwriter.h"
#include "labels/spinelabel.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QTest>

#include <memory>

// Lets QTest's data columns, which hold their values by meta type, carry a direction.
Q_DECLARE_METATYPE(LabelTurn::Direction)

// The turned box of a label, spine labels and roll labels with the queue's
// own names of their paper.
class LabelTurnTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void turnedBox_data();
    void turnedBox();
    void turnedInk_data();
    void turnedInk();
    void spineStacking_data();
    void spineStacking();
    void spineCode_data();
    void spineCode();
    void rollLabels_data();
    void rollLabels();
    void queueMedia_data();
    void queueMedia();

private:
    // Declared in order of dependence: members are destroyed in reverse, so the fitter goes before
    // its device, and the device before the buffer it writes to.
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_device;
    std::unique_ptr<PlateFitter> m_fitter;
};

void LabelTurnTest::initTestCase()
{
    QVERIFY(m_buffer.open(QIODevice::WriteOnly));
    m_device = std::make_unique<QPdfWriter>(&m_buffer);
    // Set before the fitter is built, since font metrics depend on the device's resolution.
    // turnedInk converts with the same 1200 / 25.4, about 47.24 units per millimetre, so the two
    // must change together.
    m_device->setResolution(1200);
    m_fitter = std::make_unique<PlateFitter>(m_device.get(),
                                             QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

void LabelTurnTest::turnedBox_data()
{
    QTest::addColumn<LabelTurn::Direction>("direction");
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<QPointF>("start");   // of the box's top edge, on the label
    QTest::addColumn<QPointF>("reading"); // a step along that edge, on the label
    QTest::addColumn<QPointF>("upward");  // a step towards the text's top, on the label

    // A 29x90 mm roll label.
    QTest::newRow("upright") << LabelTurn::Direction::No << QSizeF(29, 90) << QPointF(0, 0)
                             << QPointF(1, 0) << QPointF(0, -1);
    // A box point (x, y) lands at (29 - y, x): the box's far corner (90, 29) comes to the label's
    // bottom left, (0, 90).
    QTest::newRow("down: from the top right corner, tops to the right")
        << LabelTurn::Direction::Down << QSizeF(90, 29) << QPointF(29, 0) << QPointF(0, 1)
        << QPointF(1, 0);
    // Here (x, y) lands at (y, 90 - x), so (90, 29) comes to the label's top right, (29, 0).
    QTest::newRow("up: from the bottom left corner, tops to the left")
        << LabelTurn::Direction::Up << QSizeF(90, 29) << QPointF(0, 90) << QPointF(0, -1)
        << QPointF(-1, 0);
}

void LabelTurnTest::turnedBox()
{
    QFETCH(LabelTurn::Direction, direction);
    QFETCH(QSizeF, box);
    QFETCH(QPointF, start);
    QFETCH(QPointF, reading);
    QFETCH(QPointF, upward);
    const LabelTurn turn{direction, QSizeF(29, 90)};
    QCOMPARE(turn.box(), box);
    const QTransform toLabel = turn.toLabel();
    // Three points fix an affine map. The origin gives the shift, which is subtracted from the
    // other two to leave the bare steps; testing both steps also catches a mirrored map.
    QCOMPARE(toLabel.map(QPointF(0, 0)), start);
    QCOMPARE(toLabel.map(QPointF(1, 0)) - start, reading);
    QCOMPARE(toLabel.map(QPointF(0, -1)) - start, upward);
    // The whole box is the whole label.
    QCOMPARE(turn.onLabel(QRectF(QPointF(), box)), QRectF(0, 0, 29, 90));
}

void LabelTurnTest::turnedInk_data()
{
    QTest::addColumn<LabelTurn::Direction>("direction");
    QTest::addColumn<bool>("code");

    QTest::newRow("down") << LabelTurn::Direction::Down << false;
    QTest::newRow("up, with a QR code") << LabelTurn::Direction::Up << true;
}

// What a turned plate draws, as the check of a printer's edges sees it: in
// the label, its lines along the label's length; the code turns with it.
void LabelTurnTest::turnedInk()
{
    QFETCH(LabelTurn::Direction, direction);
    QFETCH(bool, code);
    QString error;
    const std::optional<LabelSheet> sheet = LabelSheet::parse("1x1:29x90mm", error);
    QVERIFY2(sheet, qPrintable(error));
    const LabelTurn turn{direction, QSizeF(29, 90)};
    std::optional<Barcode> qr;
    if (code)
        qr = Barcode::encode(Barcode::Kind::QrCode, "Tf-12929a", error);
    std::optional<LabelGeometry> geometry =
        LabelGeometry::of(turn.box(), qr ? &*qr : nullptr, error);
    QVERIFY2(geometry, qPrintable(error));
    // The layout was made for the flat 90x29 box, from its size alone, so the turn is added before
    // the writer is built from the geometry.
    geometry->turn = turn;
    const SheetWriter writer(*sheet, *geometry, SheetWriter::Placement{});
    const SheetWriter::Label label{
        m_fitter->fit({"From the library of Quorbin", "Catalog ID: LMV318-Tf-12929a"},
                      m_fitter->deviceSize(geometry->text.size())),
        qr};
    QVERIFY2(label.plate.refusal.isEmpty(), qPrintable(label.plate.refusal));
    const QRectF ink = writer.inkOf(label, 1200.0 / 25.4);
    QVERIFY(QRectF(0, 0, 29, 90).contains(ink));
    QVERIFY(ink.height() > 2 * ink.width());
    // Across the label, the lines' height; along it, their length.
    const double perMillimetre = 1200 / 25.4;
    // The turn swaps the plate's sides, compared here in hundredths of a millimetre. With a code
    // the ink also covers the code, so these equalities hold for text alone.
    if (!code) {
        QCOMPARE(qRound(ink.width() * 100), qRound(label.plate.height / perMillimetre * 100));
        QCOMPARE(qRound(ink.height() * 100), qRound(label.plate.width / perMillimetre * 100));
    }
    if (code) {
        // The code, at the end of the box's lines, lies at the label's top
        // when it reads up.
        const QRectF drawn = turn.onLabel(geometry->codeRect(*qr));
        QVERIFY(ink.contains(drawn));
        // 45 mm is half the label's length. Reading up, a code starting 65 mm along the box would
        // end at 90 - 65 = 25 mm from the label's top.
        QVERIFY(drawn.bottom() < 45);
    }
}

void LabelTurnTest::spineStacking_data()
{
    QTest::addColumn<QSizeF>("room"); // mm
    QTest::addColumn<QSizeF>("box");  // the label as laid out, mm
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("wide: one line with the dash")
        << QSizeF(35, 18) << QSizeF(38, 21) << QStringList{"Tf-12929a"};
    QTest::newRow("a long spine turned: one line")
        << QSizeF(87, 26) << QSizeF(90, 29) << QStringList{"Tf-12929a"};
    QTest::newRow("tall and narrow: the three parts")
        << QSizeF(26, 87) << QSizeF(29, 90) << QStringList{"Tf", "129", "29a"};
    // The box is taller than wide (42 > 40), which allows stacking although the room itself is
    // wide.
    QTest::newRow("a tall label, the room above its code low: two lines")
        << QSizeF(37, 21) << QSizeF(40, 42) << QStringList{"Tf", "12929a"};
    // The reverse case: the box is wide, but the room is taller than wide (18 > 17), and that is
    // enough to allow stacking.
    QTest::newRow("a wide label, the room beside its code tall: stacked")
        << QSizeF(17, 18) << QSizeF(38, 21) << QStringList{"Tf", "129", "29a"};
}

// The largest setting wins; each line is centred and inside the room.
void LabelTurnTest::spineStacking()
{
    QFETCH(QSizeF, room);
    QFETCH(QSizeF, box);
    QFETCH(QStringList, lines);
    const QSizeF device = m_fitter->deviceSize(room);
    // The room goes in as device units, the label's box as millimetres.
    const PlateFitter::Plate plate =
        SpineLabel::fit(*m_fitter, QStringLiteral("Tf-12929a"), device, box);
    QVERIFY2(plate.refusal.isEmpty(), qPrintable(plate.refusal));
    QStringList set;
    for (const PlateFitter::Line &line : plate.lines) {
        set += line.text;
        QCOMPARE(line.pointSize, plate.lines.first().pointSize);
        QVERIFY(line.indent >= 0);
    }
    QCOMPARE(set, lines);
    QVERIFY(plate.height <= device.height());
    QVERIFY(plate.width <= device.width());
    // As large as it fits: half a point more fits in none of the ways the
    // label allows.
    const double size = plate.lines.first().pointSize;
    // Strictly between the limits: a fit stopped by the upper limit could still have room for a
    // larger size, and the search below would then fail.
    QVERIFY(size > PlateFitter::largestPointSize);
    QVERIFY(size < SpineLabel::largestPointSize);
    const QFontMetricsF larger(m_fitter->fontAt(size + PlateFitter::sizeStep), m_device.get());
    // A square room in a square or wide label does not stack, as both comparisons are strict.
    const bool stacked = box.height() > box.width() || room.height() > room.width();
    const QList<QStringList> ways = SpineLabel::stackings(QStringLiteral("Tf-12929a"), stacked);
    QCOMPARE(ways.size(), stacked ? 3 : 1);
    for (const QStringList &way : ways) {
        double widest = 0;
        for (const QString &line : way)
            widest = std::max(widest, larger.horizontalAdvance(line));
        // A way is ruled out by its widest line or by its line heights together: three parts need
        // three times the font's height.
        QVERIFY2(widest > device.width() || larger.height() * way.size() > device.height(),
                 qPrintable(way.join(u'/')));
    }
}

void LabelTurnTest::spineCode_data()
{
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<bool>("under");

    QTest::newRow("Avery L7651: beside") << QSizeF(38.1, 21.2) << true << false;
    QTest::newRow("a tall roll label: under") << QSizeF(29, 90) << true << true;
    QTest::newRow("too small for both") << QSizeF(12, 12) << false << false;
}

void LabelTurnTest::spineCode()
{
    QFETCH(QSizeF, box);
    QFETCH(bool, fits);
    QFETCH(bool, under);
    QString error;
    const std::optional<Barcode> code = Barcode::encode(Barcode::Kind::QrCode, "Tf-1a2b3c", error);
    QVERIFY2(code, qPrintable(error));
    const std::optional<LabelGeometry> geometry =
        SpineLabel::geometry(box, *code, *m_fitter, error);
    QCOMPARE(bool(geometry), fits);
    if (!geometry) {
        QVERIFY2(error.contains(QStringLiteral("leaves the ID no room")), qPrintable(error));
        return;
    }
    // Compared with the expected value rather than just verified, so a code wrongly placed under
    // the text fails the "beside" row too.
    QCOMPARE(geometry->code.top() > geometry->text.bottom(), under);
    QVERIFY(!geometry->code.intersects(geometry->text));
    // The union is the bounding rectangle of both, so one test keeps code and text inside the
    // label.
    QVERIFY(QRectF(QPointF(), box).contains(geometry->code | geometry->text));
    QVERIFY(geometry->module >= Barcode::smallestModule(Barcode::Kind::QrCode));
}

void LabelTurnTest::rollLabels_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("roll");

    // One label covering the whole paper is not enough to make a roll; the paper's size counts as
    // well.
    QTest::newRow("a full A4 label is a sheet") << "1x1:210x297mm" << false;
    QTest::newRow("a sheet of many") << "3x8:70x37mm" << false;
}

void LabelTurnTest::rollLabels()
{
    QFETCH(QString, sheet);
    QFETCH(bool, roll);
    QString error;
    const std::optional<LabelSheet> parsed = LabelSheet::parse(sheet, error);
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(RollLabel::is(*parsed), roll);
    // One label the size of a paper of its own.
    LabelSheet dk = *parsed;
    // The size is 82x255 points, 1/72 inch each, written in millimetres: 82 * 25.4 / 72 = 28.9278.
    // QPageSize keeps whole points, so a size read back from it has such fractions.
    dk.paper = QPageSize(QSizeF(28.9278, 89.9583), QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyMatch);
    dk.width = 28.9278;
    dk.height = 89.9583;
    // The size and the layout are replaced along with the paper, or the second row's copy would
    // keep its 3x8 grid of 70x37 mm labels.
    dk.layouts = {LabelLayout{1, 1, 0, 0, 0, 0}};
    QVERIFY(RollLabel::is(dk));
}

void LabelTurnTest::queueMedia_data()
{
    QTest::addColumn<QList<QByteArray>>("supported");
    QTest::addColumn<QByteArray>("media"); // empty for none

    QTest::newRow("the roll by its own name")
        << QList<QByteArray>{"custom_min_12x12mm", "om_dk-1201_29x90mm", "om_dk-1202_62x100mm"}
        << QByteArray("om_dk-1201_29x90mm");
    // Both lie within 1 mm, the first about 0.57 mm off in width, the second 0.07 mm. The nearer
    // wins though it is listed later.
    QTest::newRow("the nearest of two within 1 mm")
        << QList<QByteArray>{"om_a_29.5x90.5mm", "om_b_29x90mm"} << QByteArray("om_b_29x90mm");
    // 1.14x3.54 in is 28.96x89.92 mm, under 0.05 mm off on both sides.
    QTest::newRow("in inches") << QList<QByteArray>{"oe_address_1.14x3.54in"}
                               << QByteArray("oe_address_1.14x3.54in");
    QTest::newRow("turned, where none is the same way round")
        << QList<QByteArray>{"om_dk_90x29mm"} << QByteArray("om_dk_90x29mm");
    // 30.5 mm is 1.57 mm too wide; one side out of tolerance rules a name out, however well the
    // other fits.
    QTest::newRow("more than 1 mm off")
        << QList<QByteArray>{"om_dk-2205_62x90mm", "om_x_30.5x90mm"} << QByteArray();
    // The first two give the right numbers but as the limit of a range, not as a paper.
    QTest::newRow("ranges and other names")
        << QList<QByteArray>{"roll_max_29x90mm", "custom_max_29x90mm", "29x90", "DK-1201"}
        << QByteArray();
}

// A 28.93x89.96 mm label (Brother DK-1201) among a queue's media-supported.
void LabelTurnTest::queueMedia()
{
    QFETCH(QList<QByteArray>, supported);
    QFETCH(QByteArray, media);
    const std::optional<QByteArray> found =
        RollLabel::matchingMedia(QSizeF(28.9278, 89.9583), supported);
    QCOMPARE(found.value_or(QByteArray()), media);
}

QTEST_MAIN(LabelTurnTest)
#include "tst_labelturn.moc"
