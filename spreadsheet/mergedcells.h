#pragma once

#include "spreadsheet/spreadsheet.h"

#include <QMap>

// Cells merged down over several rows, as a title over a work's volumes:
// the text of the merge's first row stands in each row it covers, in the
// merge's first column. Rows are handed on in order, so a merge is held only
// until its last row has passed.
class MergedCells
{
public:
    // Rows are numbered from 1; the text stands in the first column.
    void start(int column, int lastColumn, const QString &text, qint64 firstRow, qint64 lastRow);
    // Whether a merge covers the row; rows come in order.
    bool covers(qint64 number);
    // Whether a merge started above covers the cell: a cell of its own there
    // is hidden by it.
    bool hides(qint64 number, int column) const;
    // Gives each column of the row that a merge started above covers and
    // that holds no text of its own the merge's text, marked as such.
    void addTo(SpreadsheetRow &row);
    void clear() { m_merges.clear(); }

private:
    struct Merge
    {
        QString text;
        int lastColumn = 0;
        qint64 firstRow = 0; // where the text stands
        qint64 lastRow = 0;
    };
    QMap<int, Merge> m_merges; // by column
};
