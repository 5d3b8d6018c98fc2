/*
 * Counts each row's cells off one running allowance and hands on only rows that stay within it.
 */
#include "spreadsheet/cellcap.h"

bool CellCap::hand(const SpreadsheetRow &row, const SpreadsheetRowHandler &handle)
{
    if (row.cells.isEmpty())
        return true;
    if ((m_cellsLeft -= row.cells.size()) < 0)
        return false;
    handle(row);
    return true;
}

QByteArray CellCap::exceededMessage()
{
    return "has more cells with text than the cap for a spreadsheet";
}
