#include "spreadsheet/mergedcells.h"

#include <algorithm>

void MergedCells::start(int column, int lastColumn, const QString &text, qint64 firstRow,
                        qint64 lastRow)
{
    m_merges.insert(column, {text, lastColumn, firstRow, lastRow});
}

bool MergedCells::hides(qint64 number, int column) const
{
    for (auto merge = m_merges.cbegin(); merge != m_merges.cend(); ++merge) {
        if (merge.key() <= column && column <= merge->lastColumn && merge->firstRow < number &&
            number <= merge->lastRow)
            return true;
    }
    return false;
}

bool MergedCells::covers(qint64 number) const
{
    return std::any_of(m_merges.cbegin(), m_merges.cend(),
                       [number](const Merge &merge) { return merge.lastRow >= number; });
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
