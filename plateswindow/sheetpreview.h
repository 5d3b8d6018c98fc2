#pragma once

#include "labels/labelsheet.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>

// The sheets as they will print, one page at a time, drawn by the function
// that draws them for the PDF. What is not printed is drawn over them: the
// labels of a partly used first sheet, greyed, and a mark where a chosen
// plate was refused, its reason in a tooltip. A click on a label of the
// first page chooses where that sheet starts.
class SheetPreview : public QWidget
{
    Q_OBJECT

public:
    // Draws sheet number page (from 0), in painter coordinates of dots at
    // dotsPerInch from the paper's corner.
    using Draw = std::function<void(QPainter &painter, int page)>;

    // A plate that was chosen and not made: before the plate drawn on label
    // (from 0) of page, or after the last.
    struct Mark
    {
        int page = 0;
        int label = 0;
        QString why;
    };

    explicit SheetPreview(QWidget *parent = nullptr);

    void showSheets(const LabelSheet &sheet, int pages, Draw draw, double dotsPerInch);
    void setStartAt(int label);
    void setMarks(const QList<Mark> &marks);

    int page() const { return m_page; }
    int pages() const { return m_pages; }
    void showPage(int page);
    // Pixels a millimetre of paper takes.
    double scale() const { return m_scale; }
    void setScale(double pixelsPerMillimetre);
    // The page's true size on the screen.
    double actualScale() const;
    // The label (from 0) under a point of the widget, or -1.
    int labelAt(const QPointF &point) const;
    // Where label (from 0) is drawn on the widget.
    QRectF labelRect(int label) const;

    QSize sizeHint() const override;

signals:
    void startChosen(int label); // from 1, as --start-at takes it
    void pageShown(int page, int pages);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF paperRect() const;
    void drawUsed(QPainter &painter) const;
    void drawMarks(QPainter &painter) const;
    QString markAt(const QPointF &point) const;
    QRectF markRect(const Mark &mark) const;
    void describe();

    LabelSheet m_sheet;
    int m_pages = 0;
    int m_page = 0;
    Draw m_draw;
    double m_dotsPerInch = 72;
    int m_startAt = 1;
    QList<Mark> m_marks;
    double m_scale = 2;
};
