#pragma once

#include "labels/labelsheet.h"

#include <QWidget>

#include <optional>

// A small drawing of a label sheet: its paper, and its labels where they lie.
class SheetDrawing : public QWidget
{
    Q_OBJECT

public:
    explicit SheetDrawing(QWidget *parent = nullptr);

    // Nothing draws the paper empty.
    void showSheet(const std::optional<LabelSheet> &sheet);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<LabelSheet> m_sheet;
};
