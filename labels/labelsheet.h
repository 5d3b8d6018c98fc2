#pragma once

#include <QList>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <optional>

// A sheet of labels: the paper, and where on it each label lies, in
// millimetres from the paper's top left corner.
struct LabelSheet
{
    QString code; // as printed on the box; empty for a sheet given by its numbers
    QPageSize::PageSizeId paper = QPageSize::A4;
    int columns = 0;
    int rows = 0;
    double width = 0; // of one label
    double height = 0;
    double left = 0; // of the first label
    double top = 0;
    double pitchX = 0; // from one label's left edge to the next one's
    double pitchY = 0;

    int labelsPerSheet() const { return columns * rows; }
    // Label index from 0, across and then down.
    QRectF labelRect(int index) const;
    QSizeF paperSize() const;     // in mm
    QString paperName() const;    // "A4", "Letter"
    QByteArray mediaName() const; // as a printer names the paper
    QString description() const;

    // Labels inside the paper, and none overlapping the next.
    bool isSound(QString &error) const;

    // COLSxROWS:WIDTHxHEIGHTmm[:paper=a4|letter][:margin=LEFT,TOP][:pitch=X,Y],
    // or a code of the built-in table. Without a margin the labels are
    // centred on the paper; without a pitch they touch.
    static std::optional<LabelSheet> parse(const QString &text, QString &error);

    static QList<LabelSheet> builtIn();
    // A4 3x8 with 70x37 mm labels, or Letter 2x5 with 4x2 in labels where
    // the locale measures in inches.
    static LabelSheet localeDefault();
};
