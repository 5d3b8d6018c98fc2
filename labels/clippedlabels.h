#pragma once

#include "labelsheet.h"

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QString>

// The labels of a sheet whose plates reach into the edges of the paper a
// printer cannot print on, and by how much: what lies there is cut off.
class ClippedLabels
{
public:
    struct Clip
    {
        int label = 0;   // from 1, across and then down
        QMarginsF depth; // mm reaching into each unprintable edge; 0 where none
    };

    // content is what is drawn inside every label, in mm from its corner;
    // labels are the indices from 0 that plates take on some sheet;
    // unprintable the printer's edges in mm.
    static QList<Clip> find(const LabelSheet &sheet, const QRectF &content, const QPointF &offset,
                            const QList<int> &labels, const QMarginsF &unprintable);
    static QString describe(const LabelSheet &sheet, const Clip &clip);
};
