#include "spreadsheet/mergedcells.h"

#include <algorithm>

void MergedCells::start(int column, int lastColumn, const QString &text, qint64 firstRow,
                        qint64 lastRow)
{
    m_merges.insert(column, {text, lastColumn, firstRow, lastRow});
}

// Merges that have ended are let go, so that each is looked at only while
// it lasts.
bool MergedCells::covers(qint64 number)
{
    for (auto merge = m_merges.begin(); merge != m_merges.end();) {
        if (merge->lastRow >= number)
            return true;
        merge = m_merges.erase(merge);
    }
    return false;
}

// Merges do not overlap: only the nearest one starting left of the column
// can hide it.
bool MergedCells::hides(qint64 number, int column) const
{
    auto merge = m_merges.upperBound(column);
    if (merge == m_merges.cbegin())
        return false;
    --merge;
    return column <= merge->lastColumn && merge->firstRow < number && number <= merge->lastRow;
}

void MergedCells::addTo(SpreadsheetRow &row)
{
    for (auto merge = m_merges.begin(); merge != m_merges.end();) {
        if (merge->lastRow < row.number) {
            merge = m_merges.erase(merge);
            continue;
        }
        if (row.number > merge->firstRow) {
            const auto at = std::lower_bound(
                row.cells.begin(), row.cells.end(), merge.key(),
                [](const SpreadsheetCell &cell, int column) { return cell.column < column; });
            if (at == row.cells.end() || at->column != merge.key())
                row.cells.insert(at, {merge.key(), merge->text, false, true});
        }
        ++merge;
    }
}
