/*
 * Shows one page of labels at a time in a widget sized to the paper plus a border, and turns
 * clicks into a starting label. Sheet geometry stays in millimetres and is converted to widget
 * pixels by paperRect() and labelRect(), which painting, hit testing and marks share. showSheets()
 * sets the content and clears the marks, so setMarks() has to follow it. Changes of page, page
 * count or marks go through describe() as well as update(), which keeps the accessible text in
 * step with the picture.
 */
#include "plateswindow/sheetpreview.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr double margin = 8;   // pixels round the paper
constexpr double markSize = 4; // mm

} // namespace

SheetPreview::SheetPreview(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    describe();
}

void SheetPreview::showSheets(const LabelSheet &sheet, int pages, Draw draw, double dotsPerInch)
{
    m_sheet = sheet;
    m_pages = pages;
    m_draw = std::move(draw);
    m_dotsPerInch = dotsPerInch;
    // The page in view is kept where it still exists. The inner max keeps the upper bound at 0
    // when there are no pages, as std::clamp needs bounds in order.
    m_page = std::clamp(m_page, 0, std::max(0, pages - 1));
    m_startAt = std::clamp(m_startAt, 1, std::max(1, sheet.labelsPerSheet()));
    // Marks name pages and labels of the previous sheets, so they cannot outlive them.
    m_marks.clear();
    updateGeometry();
    resize(sizeHint());
    describe();
    update();
    emit pageShown(m_page, m_pages);
}

void SheetPreview::setStartAt(int label)
{
    m_startAt = label;
    update();
}

void SheetPreview::setMarks(const QList<Mark> &marks)
{
    m_marks = marks;
    describe();
    update();
}

void SheetPreview::showPage(int page)
{
    const int shown = std::clamp(page, 0, std::max(0, m_pages - 1));
    // Asking for the page already shown emits nothing, so a control that answers pageShown by
    // calling showPage() does not go round in circles.
    if (shown == m_page)
        return;
    m_page = shown;
    describe();
    update();
    emit pageShown(m_page, m_pages);
}

void SheetPreview::setScale(double pixelsPerMillimetre)
{
    m_scale = std::clamp(pixelsPerMillimetre, 0.2, 40.0);
    updateGeometry();
    resize(sizeHint());
    update();
}

double SheetPreview::actualScale() const
{
    // An inch is 25.4 mm, so a screen of 96 dots per inch gives about 3.78 pixels per millimetre.
    return logicalDpiX() / 25.4;
}

QSize SheetPreview::sizeHint() const
{
    const QSizeF paper = m_sheet.paperSize() * m_scale;
    return QSizeF(paper.width() + 2 * margin, paper.height() + 2 * margin).toSize();
}

QRectF SheetPreview::paperRect() const
{
    return {QPointF(margin, margin), m_sheet.paperSize() * m_scale};
}

QRectF SheetPreview::labelRect(int label) const
{
    const QRectF mm = m_sheet.labelRect(label);
    return {paperRect().topLeft() + mm.topLeft() * m_scale, mm.size() * m_scale};
}

int SheetPreview::labelAt(const QPointF &point) const
{
    // The first label that contains the point wins; a point in a gap or in the sheet's margin
    // finds none.
    for (int label = 0; label < m_sheet.labelsPerSheet(); ++label) {
        if (labelRect(label).contains(point))
            return label;
    }
    return -1;
}

void SheetPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF paper = paperRect();
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    painter.fillRect(paper, Qt::white);
    // Where the labels are, faintly; printed only with outlines.
    painter.setPen(QPen(QColor(215, 215, 215), 0));
    for (int label = 0; label < m_sheet.labelsPerSheet(); ++label)
        painter.drawRect(labelRect(label));
    if (m_draw && m_pages > 0) {
        // Clip and transform hold for the page's content alone: the overlays below work in widget
        // pixels and need the painter restored.
        painter.save();
        painter.setClipRect(paper);
        painter.translate(paper.topLeft());
        // Dots become millimetres and then pixels. At 72 dots per inch and a scale of 2, an inch
        // of 72 dots covers 50.8 pixels.
        painter.scale(m_scale * 25.4 / m_dotsPerInch, m_scale * 25.4 / m_dotsPerInch);
        m_draw(painter, m_page);
        painter.restore();
    }
    drawUsed(painter);
    drawMarks(painter);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DotLine));
        // drawMarks() leaves a red brush set, which would fill the whole page here.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(paper.adjusted(-3, -3, 3, 3));
    }
}

// The labels already used of a partly used first sheet.
void SheetPreview::drawUsed(QPainter &painter) const
{
    if (m_page != 0)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(QColor(150, 150, 150, 120), Qt::BDiagPattern));
    // m_startAt counts from 1 and labels from 0: a start at 5 hatches labels 0 to 3.
    for (int label = 0; label < m_startAt - 1; ++label)
        painter.drawRect(labelRect(label));
}

QRectF SheetPreview::markRect(const Mark &mark) const
{
    // A mark whose label lies past the end of the sheet goes to the bottom right corner of the
    // last label, the others to the top left of the label they precede. With 24 labels, label 24
    // is drawn on label 23.
    const bool afterLast = mark.label >= m_sheet.labelsPerSheet();
    const QRectF label = labelRect(std::min(mark.label, m_sheet.labelsPerSheet() - 1));
    const double size = markSize * m_scale;
    const QPointF corner = afterLast ? label.bottomRight() - QPointF(size, size) : label.topLeft();
    return {corner, QSizeF(size, size)};
}

void SheetPreview::drawMarks(QPainter &painter) const
{
    painter.setPen(QPen(QColor(170, 0, 0), 1.5));
    painter.setBrush(QColor(220, 40, 40));
    for (const Mark &mark : m_marks) {
        if (mark.page != m_page)
            continue;
        const QRectF box = markRect(mark);
        painter.drawPolygon(QPolygonF{box.topLeft(), box.topRight(), box.bottomLeft()});
    }
}

QString SheetPreview::markAt(const QPointF &point) const
{
    // Marks can share a corner, so the reasons of all those under the point are gathered, one to a
    // line.
    QStringList why;
    for (const Mark &mark : m_marks) {
        if (mark.page == m_page && markRect(mark).contains(point))
            why += mark.why;
    }
    return why.join(u'\n');
}

void SheetPreview::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || m_page != 0)
        return;
    const int label = labelAt(event->position());
    // The click is only announced; the hatching changes when setStartAt() is called.
    if (label >= 0)
        emit startChosen(label + 1);
}

bool SheetPreview::event(QEvent *event)
{
    // Tooltips are answered here because their text depends on the mark under the pointer, not on
    // the widget as a whole. Other events must reach QWidget, which passes on painting and mouse
    // presses.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString why = markAt(help->pos());
        if (why.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), why, this);
        return true;
    }
    return QWidget::event(event);
}

// What a screen reader says of the page: which it is, and what is not on it.
void SheetPreview::describe()
{
    // Only marks on the page in view count, so a change of page needs a new description too.
    const int marks = int(std::count_if(m_marks.cbegin(), m_marks.cend(),
                                        [this](const Mark &mark) { return mark.page == m_page; }));
    QString text = m_pages == 0 ? QStringLiteral("no sheets")
                                : QStringLiteral("sheet %1 of %2").arg(m_page + 1).arg(m_pages);
    if (marks > 0)
        text += QStringLiteral("; %1 chosen plate(s) not made here").arg(marks);
    setAccessibleDescription(text);
}
