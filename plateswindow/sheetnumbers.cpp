/*
 * Turns the numbers of a label sheet into the one-line form that can be typed, and takes such
 * numbers from a known LabelSheet. text() writes margin and pitch only when their flags call for
 * them, and of() clears both flags.
 */
#include "plateswindow/sheetnumbers.h"

#include "labels/labelsheet.h"

#include <QRegularExpression>

namespace {

// To a hundredth of a millimetre, without trailing zeros.
QString millimetres(double value)
{
    // Two fixed decimals ensure a point, so only zeros after it go: 63.5 gives "63.50" and then
    // "63.5", while 100 gives "100.00" and then "100".
    return QString::number(qRound64(value * 100) / 100.0, 'f', 2)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

} // namespace

QString SheetNumbers::text() const
{
    QString text = QStringLiteral("%1x%2:%3x%4mm:paper=%5")
                       .arg(columns)
                       .arg(rows)
                       .arg(millimetres(width), millimetres(height),
                            letter ? QStringLiteral("letter") : QStringLiteral("a4"));
    if (!centred)
        text += QStringLiteral(":margin=%1,%2").arg(millimetres(left), millimetres(top));
    if (!touching)
        text += QStringLiteral(":pitch=%1,%2").arg(millimetres(pitchX), millimetres(pitchY));
    return text;
}

SheetNumbers SheetNumbers::of(const LabelSheet &sheet)
{
    SheetNumbers numbers;
    // Without a layout the defaults stand: 3 by 8 labels of 70 x 37 mm on A4.
    if (sheet.layouts.isEmpty())
        return numbers;
    const LabelLayout &layout = sheet.layouts.first();
    numbers.columns = layout.columns;
    numbers.rows = layout.rows;
    numbers.width = sheet.width;
    numbers.height = sheet.height;
    numbers.letter = sheet.paper.id() == QPageSize::Letter;
    numbers.centred = false;
    numbers.left = layout.left;
    numbers.top = layout.top;
    numbers.touching = false;
    numbers.pitchX = layout.pitchX;
    numbers.pitchY = layout.pitchY;
    return numbers;
}
