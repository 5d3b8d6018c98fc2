#pragma once

#include <QString>

struct LabelSheet;

// A sheet given by its numbers rather than by a code, as --labels takes
// COLSxROWS:WIDTHxHEIGHTmm[:paper=a4|letter][:margin=LEFT,TOP][:pitch=X,Y].
struct SheetNumbers
{
    int columns = 3;
    int rows = 8;
    double width = 70; // mm, of one label
    double height = 37;
    bool letter = false; // else A4
    bool centred = true; // on the paper; else from the margin
    double left = 0;
    double top = 0;
    bool touching = true; // else a pitch apart
    double pitchX = 0;
    double pitchY = 0;

    QString text() const;
    // The numbers of a sheet's first group of labels, margin and pitch told.
    static SheetNumbers of(const LabelSheet &sheet);
};
