/*
 * Draws plates onto the pages of a PDF, asking the caller for each label by its index. write()
 * sets up the paper and walks the sheets, drawSheet() works out which plates fall on one, and
 * drawLabel() and drawPlate() put each in place. Positions are kept in mm and scaled on drawing,
 * while a fitted plate's own sizes are already in device units. A start position counted from 1
 * shifts each plate along the labels, and the index sums here must all agree on that shift.
 */
#include "labels/sheetwriter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

SheetWriter::SheetWriter(const LabelSheet &sheet, const LabelGeometry &geometry,
                         const Placement &placement)
    : m_sheet(sheet), m_geometry(geometry), m_placement(placement)
{}

int SheetWriter::sheetOf(qsizetype index) const
{
    // With 24 labels a sheet and startAt 5, plate 19 takes the last label of sheet 0 and plate 20
    // the first of sheet 1. The sheet must hold at least one label, as its count is the divisor.
    return int((index + m_placement.startAt - 1) / m_sheet.labelsPerSheet());
}

int SheetWriter::labelOf(qsizetype index) const
{
    return int((index + m_placement.startAt - 1) % m_sheet.labelsPerSheet());
}

int SheetWriter::sheetsFor(qsizetype plates) const
{
    // Zero needs its own case: with 24 labels and startAt 1, plate -1 would divide to sheet 0 and
    // count as one sheet.
    return plates == 0 ? 0 : sheetOf(plates - 1) + 1;
}

bool SheetWriter::write(QPdfWriter &writer, PlateFitter &fitter, qsizetype count,
                        const LabelSource &labelAt, const Progress &progress) const
{
    // Set before the painter begins, which opens the first page. Without margins the painter's
    // origin is the paper's corner, from which the labels are measured.
    writer.setPageLayout(QPageLayout(QPageSize(m_sheet.paper), QPageLayout::Portrait, QMarginsF(),
                                     QPageLayout::Millimeter, QMarginsF()));
    writer.setCreator(QStringLiteral("rv61-plates"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const double perMillimetre = writer.resolution() / 25.4;
    // Even without plates, the first page is drawn.
    const int sheets = std::max(sheetsFor(count), 1);
    for (int sheet = 0; sheet < sheets; ++sheet) {
        if (sheet > 0) {
            // Told how many sheets are done; a false answer stops before the next page is begun.
            if (!progress(sheet))
                return false;
            writer.newPage();
        }
        drawSheet(painter, fitter, sheet, count, labelAt, perMillimetre);
    }
    painter.end();
    return progress(sheetsFor(count));
}

void SheetWriter::drawSheet(QPainter &painter, PlateFitter &fitter, int sheet, qsizetype count,
                            const LabelSource &labelAt, double perMillimetre) const
{
    drawOutlines(painter, perMillimetre);
    // The inverse of sheetOf(): with 24 labels and startAt 5, sheet 1 begins at plate 24 - 4 = 20.
    // Sheet 0 would give -4, so it begins at 0.
    const qsizetype first =
        sheet == 0 ? 0 : qsizetype(sheet) * m_sheet.labelsPerSheet() - (m_placement.startAt - 1);
    for (qsizetype i = first; i < count && sheetOf(i) == sheet; ++i) {
        const QRectF label = m_sheet.labelRect(labelOf(i)).translated(m_placement.offset);
        drawLabel(painter, fitter, label, labelAt(i), perMillimetre);
    }
}

// The lines left-aligned in the label's text room, the block centred from
// top to bottom.
QRectF SheetWriter::inkOf(const Label &plate, double perMillimetre) const
{
    const QRectF text = m_geometry.text;
    const double height = plate.plate.height / perMillimetre;
    const double indent = plate.plate.indent / perMillimetre;
    // The plate's width runs from the text room's left edge, so the indent comes off it. A block
    // 20 mm high in a room of 30 mm starts 5 mm down.
    QRectF ink(text.left() + indent, text.top() + (text.height() - height) / 2,
               plate.plate.width / perMillimetre - indent, height);
    if (plate.code)
        ink |= m_geometry.codeRect(*plate.code);
    // Text and code are joined in the box's coordinates and turned last; the result is in mm from
    // the label's corner.
    return m_geometry.turn.onLabel(ink);
}

// A painter sizes a font by its device's resolution; drawn at another one
// (a preview's scaled painter), the font is sized to keep its size in mm.
QFont SheetWriter::fontOn(const QPainter &painter, QFont font, double perMillimetre)
{
    const double dotsPerInch = perMillimetre * 25.4;
    const int deviceDotsPerInch = painter.device()->logicalDpiY();
    // At 150 dots per inch on a device of 300, 12 pt becomes 6 pt.
    if (std::abs(dotsPerInch - deviceDotsPerInch) > 0.5)
        font.setPointSizeF(font.pointSizeF() * dotsPerInch / deviceDotsPerInch);
    return font;
}

// A turned plate is drawn upright in its box, the painter turned.
void SheetWriter::drawLabel(QPainter &painter, PlateFitter &fitter, const QRectF &label,
                            const Label &plate, double perMillimetre) const
{
    if (!m_geometry.turn.turned()) {
        drawPlate(painter, fitter, label.topLeft(), plate, perMillimetre);
        return;
    }
    painter.save();
    // Factors apply from left to right: device units to mm, the turn, the move to the label's
    // corner, and back to device units. Reading down on a label 30 mm wide, the box's corner lands
    // at the label's top right, 30 mm across.
    const QTransform toPage = QTransform::fromScale(1 / perMillimetre, 1 / perMillimetre) *
                              m_geometry.turn.toLabel() *
                              QTransform::fromTranslate(label.left(), label.top()) *
                              QTransform::fromScale(perMillimetre, perMillimetre);
    // Combined with the transform already set, so that a scaled painter keeps its scale.
    painter.setWorldTransform(toPage, true);
    drawPlate(painter, fitter, QPointF(), plate, perMillimetre);
    painter.restore();
}

// The lines as inkOf() places them; the code in its own room.
void SheetWriter::drawPlate(QPainter &painter, PlateFitter &fitter, const QPointF &corner,
                            const Label &plate, double perMillimetre) const
{
    const QRectF text = m_geometry.text.translated(corner);
    const double top =
        text.top() * perMillimetre + (text.height() * perMillimetre - plate.plate.height) / 2;
    painter.setPen(Qt::black);
    for (const PlateFitter::Line &line : plate.plate.lines) {
        painter.setFont(fontOn(painter, fitter.fontAt(line.pointSize), perMillimetre));
        painter.drawText(QPointF(text.left() * perMillimetre + line.indent, top + line.baseline),
                         line.text);
    }
    if (plate.code) {
        const QRectF code = m_geometry.codeRect(*plate.code).translated(corner);
        plate.code->paint(painter,
                          QRectF(code.topLeft() * perMillimetre, code.size() * perMillimetre));
    }
}

void SheetWriter::drawOutlines(QPainter &painter, double perMillimetre) const
{
    if (!m_placement.outline)
        return;
    painter.setPen(QPen(Qt::black, 0.1 * perMillimetre));
    painter.setBrush(Qt::NoBrush);
    // Covers every label of the sheet, also those before the start position or left without a
    // plate.
    for (int label = 0; label < m_sheet.labelsPerSheet(); ++label) {
        const QRectF rect = m_sheet.labelRect(label).translated(m_placement.offset);
        painter.drawRect(QRectF(rect.topLeft() * perMillimetre, rect.size() * perMillimetre));
    }
}
