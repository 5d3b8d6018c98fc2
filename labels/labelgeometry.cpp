/*
 * Fits the text and one barcode into a label, in millimetres. of() takes the padding off the
 * label, sizes a module to the room left, and gives up when that is below the least for the kind
 * of code. codeRect() then works from the module and room of() found, so it needs a geometry made
 * with a barcode.
 */
#include "labels/labelgeometry.h"

#include <algorithm>

namespace {

constexpr double largestQrModule = 0.6;
constexpr double largestCode128Module = 0.4;
constexpr double smallestBarHeight = 5;
constexpr double largestBarHeight = 8;
constexpr double gap = 0.5; // between the text and the code, beyond the quiet zone

} // namespace

std::optional<LabelGeometry> LabelGeometry::of(const QSizeF &label, const Barcode *code,
                                               QString &error)
{
    const QRectF room(padding, padding, label.width() - 2 * padding, label.height() - 2 * padding);
    if (!code)
        return LabelGeometry{room, {}, 0, {}};
    const QSizeF modules = code->size();
    const double smallest = Barcode::smallestModule(code->kind());
    LabelGeometry geometry;
    if (code->kind() == Barcode::Kind::QrCode) {
        // On a label 37 mm high the room is 34 mm: a code 33 modules high could have 1.03 mm each,
        // is held to 0.6, and so takes 19.8 mm.
        const double module = std::min(largestQrModule, room.height() / modules.height());
        const double side = module * modules.width();
        geometry.module = module;
        geometry.code = QRectF(room.right() - side, room.center().y() - side / 2, side, side);
        geometry.text = QRectF(room.left(), room.top(), room.width() - side - gap, room.height());
        if (module >= smallest && geometry.text.width() > 0)
            return geometry;
    } else {
        const double module = std::min(largestCode128Module, room.width() / modules.width());
        // A quarter of the label's height, within limits: 37 mm would give 9.25 and gets 8, 16 mm
        // would give 4 and gets 5.
        const double bars = std::clamp(label.height() / 4, smallestBarHeight, largestBarHeight);
        const double width = module * modules.width();
        geometry.module = module;
        geometry.code = QRectF(room.center().x() - width / 2, room.bottom() - bars, width, bars);
        geometry.text = QRectF(room.left(), room.top(), room.width(), room.height() - bars - gap);
        if (module >= smallest && geometry.text.height() > 0)
            return geometry;
    }
    error =
        QStringLiteral("a %1 of %2 modules does not fit a label of %3 x %4 mm at %5 mm a module")
            .arg(code->kind() == Barcode::Kind::QrCode ? QStringLiteral("QR code")
                                                       : QStringLiteral("Code 128"))
            .arg(modules.width())
            .arg(label.width())
            .arg(label.height())
            .arg(smallest);
    return std::nullopt;
}

QRectF LabelGeometry::codeRect(const Barcode &barcode) const
{
    // The module stays that of the widest code, so a shorter one comes out narrower. Bars keep the
    // height of the room.
    const double width = module * barcode.size().width();
    const double height =
        barcode.kind() == Barcode::Kind::QrCode ? module * barcode.size().height() : code.height();
    return QRectF(code.center().x() - width / 2, code.center().y() - height / 2, width, height);
}
