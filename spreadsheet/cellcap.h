#pragma once

#include "spreadsheet/spreadsheet.h"

#include <QByteArray>
#include <QtGlobal>

// The cells with text a spreadsheet may hold in all, counted off as its
// rows are handed on, so that a file of endless rows ends with an error
// rather than filling the caller's memory.
class CellCap
{
public:
    explicit CellCap(qint64 cells) : m_cellsLeft(cells) {}

    // Hands the row on unless it has no cells; false, handing nothing, when
    // its cells pass the cap.
    bool hand(const SpreadsheetRow &row, const SpreadsheetRowHandler &handle);
    // What a file that passes the cap is told.
    static QByteArray exceededMessage();

private:
    qint64 m_cellsLeft;
};
