/*
 * Sets an ID in a room at the largest size that fits, and shares a label between an ID and its
 * code. fit tries the stackings in turn, has largestFitting size each, and lays the winner out as
 * centred lines. geometry runs that same fit with a sample ID on each arrangement of text and
 * code, and keeps the one that sets it larger. Its boxes are in mm, so it converts the text's room
 * to the fitter's device units first.
 */
#include "labels/spinelabel.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// A wide ID, with wide letters, for choosing where a code goes.
const QString wideId = QStringLiteral("Wm-28c28m");

constexpr double qrModuleUnder = 0.6; // as beside the text
constexpr double codeGap = 0.5;       // between the ID and the code, beyond the quiet zone

} // namespace

QList<QStringList> SpineLabel::stackings(const QString &shownId, bool stacked)
{
    // The one-line form stays first: fit replaces a candidate only by a larger one, so on a tie
    // the fewest lines win.
    QList<QStringList> ways{{shownId}};
    // Check and century letters, the dash, year and month, day and serial.
    if (!stacked || shownId.size() != 9 || shownId.at(2) != u'-')
        return ways;
    ways += QStringList{shownId.left(2), shownId.mid(3)};
    ways += QStringList{shownId.left(2), shownId.mid(3, 3), shownId.mid(6)};
    return ways;
}

PlateFitter::Plate SpineLabel::fit(const PlateFitter &fitter, const QString &shownId,
                                   const QSizeF &room, const QSizeF &box)
{
    QStringList best;
    double bestSize = 0;
    for (const QStringList &lines : stackings(shownId, mayStack(room, box))) {
        const double size = largestFitting(fitter, lines, room);
        if (size > bestSize) {
            bestSize = size;
            best = lines;
        }
    }
    PlateFitter::Plate plate;
    // largestFitting gives 0 when not even the smallest size fits. The plate then goes back
    // without lines, which geometry reads as size 0.
    if (bestSize == 0) {
        plate.refusal = QStringLiteral("the ID does not fit this label even at %1 pt")
                            .arg(PlateFitter::smallestPointSize);
        return plate;
    }
    const QFontMetricsF metrics(fitter.fontAt(bestSize), fitter.device());
    plate.indent = room.width();
    for (const QString &text : std::as_const(best)) {
        const double advance = metrics.horizontalAdvance(text);
        const double indent = (room.width() - advance) / 2;
        // The baseline is the height of the lines above plus this line's ascent, so height may
        // grow only after the line is added.
        plate.lines += PlateFitter::Line{text, bestSize, plate.height + metrics.ascent(), indent};
        // The width is the furthest right edge, counted from the room's left: in a room 100 wide,
        // a line of 60 gets indent 20 and width 80.
        plate.width = std::max(plate.width, indent + advance);
        plate.indent = std::min(plate.indent, indent);
        plate.height += metrics.height();
    }
    return plate;
}

// All lines at one size: the size the widest line and the lines' height
// allow, measured once and scaled, then made sure of.
double SpineLabel::largestFitting(const PlateFitter &fitter, const QStringList &lines,
                                  const QSizeF &room)
{
    const double probe = PlateFitter::largestPointSize;
    const QFontMetricsF metrics(fitter.fontAt(probe), fitter.device());
    double widest = 0;
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // No line has any width, and a zero would divide below.
    if (widest <= 0)
        return 0;
    const double byWidth = probe * room.width() / widest;
    const double byHeight = probe * room.height() / (metrics.height() * lines.size());
    const double step = PlateFitter::sizeStep;
    // largestPointSize is this class's 72, not the fitter's, which served as the probe. Rounding
    // goes down to stay within the bounds: with a step of 0.5, 23.7 would become 23.5.
    double size = std::floor(std::min({largestPointSize, byWidth, byHeight}) / step) * step;
    // Font metrics need not scale evenly with the size, so the estimate is measured again and
    // lowered until it holds.
    for (; size >= PlateFitter::smallestPointSize; size -= step) {
        if (fits(fitter, lines, size, room))
            return size;
    }
    return 0;
}

bool SpineLabel::fits(const PlateFitter &fitter, const QStringList &lines, double size,
                      const QSizeF &room)
{
    const QFontMetricsF metrics(fitter.fontAt(size), fitter.device());
    if (metrics.height() * lines.size() > room.height())
        return false;
    return std::all_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
        return metrics.horizontalAdvance(line) <= room.width();
    });
}

std::optional<LabelGeometry> SpineLabel::geometry(const QSizeF &box, const Barcode &widest,
                                                  const PlateFitter &fitter, QString &error)
{
    QString besideError;
    QList<LabelGeometry> ways;
    if (const std::optional<LabelGeometry> beside = LabelGeometry::of(box, &widest, besideError))
        ways += *beside;
    if (const std::optional<LabelGeometry> under = codeUnder(box, widest))
        ways += *under;
    std::optional<LabelGeometry> best;
    double bestSize = 0;
    for (const LabelGeometry &way : std::as_const(ways)) {
        // The room is in device units and box in mm, which works because mayStack compares each
        // only with itself.
        const PlateFitter::Plate plate =
            fit(fitter, wideId, fitter.deviceSize(way.text.size()), box);
        const double size = plate.lines.isEmpty() ? 0 : plate.lines.constFirst().pointSize;
        // Strictly larger, so the code beside the ID, listed first, wins a tie.
        if (size > bestSize) {
            bestSize = size;
            best = way;
        }
    }
    if (!best) {
        error = QStringLiteral("a %1 leaves the ID no room at %2 pt, beside it or under it, on a "
                               "label of %3 x %4 mm")
                    .arg(widest.kind() == Barcode::Kind::QrCode ? QStringLiteral("QR code")
                                                                : QStringLiteral("Code 128"))
                    .arg(PlateFitter::smallestPointSize)
                    .arg(box.width(), 0, 'g', 4)
                    .arg(box.height(), 0, 'g', 4);
    }
    return best;
}

// A QR code as wide as the room allows, at the bottom of a tall box.
std::optional<LabelGeometry> SpineLabel::codeUnder(const QSizeF &box, const Barcode &code)
{
    if (code.kind() != Barcode::Kind::QrCode || box.height() <= box.width())
        return std::nullopt;
    const double padding = LabelGeometry::padding;
    const QRectF room(padding, padding, box.width() - 2 * padding, box.height() - 2 * padding);
    // A code 25 modules wide in a room of 20 mm could have modules of 0.8, is held to 0.6 and
    // comes out 15 mm wide; in a room of 10 mm it gets 0.4 and fills the width.
    const double module = std::min(qrModuleUnder, room.width() / code.size().width());
    const double side = module * code.size().width();
    LabelGeometry geometry;
    geometry.module = module;
    geometry.code = QRectF(room.center().x() - side / 2, room.bottom() - side, side, side);
    geometry.text = QRectF(room.left(), room.top(), room.width(), room.height() - side - codeGap);
    if (module < Barcode::smallestModule(code.kind()) || geometry.text.height() <= 0)
        return std::nullopt;
    return geometry;
}
