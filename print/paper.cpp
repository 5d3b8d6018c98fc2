#include "print/paper.h"

namespace {

// Papers are told apart by size, within this, in hundredths of millimetres.
constexpr int tolerance = 100;

// To the hundredth the server tells, so that 89.95 mm is not shown as 90.0.
QString millimetres(int hundredths)
{
    return QString::number(hundredths / 100.0, 'g', 6);
}

} // namespace

bool Paper::fits(int width, int length) const
{
    return width >= minWidth - tolerance && width <= maxWidth + tolerance &&
           length >= minLength - tolerance && length <= maxLength + tolerance;
}

QString Paper::shown() const
{
    if (minWidth == maxWidth && minLength == maxLength) {
        return QStringLiteral("%1 (%2 x %3 mm)")
            .arg(name, millimetres(minWidth), millimetres(minLength));
    }
    return QStringLiteral("custom sizes from %1 x %2 to %3 x %4 mm")
        .arg(millimetres(minWidth), millimetres(minLength), millimetres(maxWidth),
             millimetres(maxLength));
}
