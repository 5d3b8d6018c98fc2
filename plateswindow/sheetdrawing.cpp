/*
 * Keeps a copy of the sheet given to showSheet and paints it to scale, centred, at whatever size
 * the widget has.
 */
#include "plateswindow/sheetdrawing.h"

#include <QPainter>
#include <QPalette>

SheetDrawing::SheetDrawing(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(90, 120);
}

void SheetDrawing::showSheet(const std::optional<LabelSheet> &sheet)
{
    m_sheet = sheet;
    setAccessibleDescription(sheet ? QStringLiteral("%1 labels on %2 paper")
                                         .arg(sheet->labelsPerSheet())
                                         .arg(sheet->paperName())
                                   : QStringLiteral("no sheet"));
    update();
}

QSize SheetDrawing::sizeHint() const
{
    return {150, 200};
}

void SheetDrawing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF paper = m_sheet ? m_sheet->paperSize() : QSizeF(210, 297);
    const QRectF room = QRectF(rect()).adjusted(4, 4, -4, -4);
    // The tighter direction decides. At 150 by 200, less 4 on each side, a paper of 210 by 297
    // gets min(142/210, 192/297), about 0.646.
    const double scale = std::min(room.width() / paper.width(), room.height() / paper.height());
    const QSizeF drawn = paper * scale;
    painter.translate(room.center() - QPointF(drawn.width(), drawn.height()) / 2);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(QPointF(), drawn));
    if (!m_sheet)
        return;
    // From here on units are the paper's, as labelRect gives them; the pen of width 0 stays one
    // pixel wide at any scale.
    painter.scale(scale, scale);
    painter.setPen(QPen(QColor(90, 90, 90), 0));
    painter.setBrush(QColor(225, 232, 240));
    for (int i = 0; i < m_sheet->labelsPerSheet(); ++i)
        painter.drawRoundedRect(m_sheet->labelRect(i), 1, 1);
}
