#pragma once

#include "labels/labelsheet.h"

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

    // What a plate draws on a label: the label's index from 0, and the
    // rectangle its ink lies in, in mm from the label's corner.
    struct Drawn
    {
        int label = 0;
        QRectF ink;
    };

    // drawn holds every plate, on whichever sheet; unprintable the printer's
    // edges in mm.
    static QList<Clip> find(const LabelSheet &sheet, const QList<Drawn> &drawn,
                            const QPointF &offset, const QMarginsF &unprintable);
    static QString describe(const LabelSheet &sheet, const Clip &clip);
};
