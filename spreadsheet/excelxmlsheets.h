#pragma once

#include "spreadsheet/cellcap.h"
#include "spreadsheet/memorybudget.h"
#include "spreadsheet/mergedcells.h"
#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/spreadsheetxml.h"

#include <QHash>

// The sheets of Excel 2003's XML Spreadsheet, one flat file: each
// Worksheet's rows and cells, placed by their indexes and merges across,
// and each cell's Data, its formatted parts (bold and the like) joined. A
// comment on a cell is no cell text; a formula saved without its result is
// marked as such, and a cell merged down over rows stands in each of them.
class ExcelXmlSheets
{
public:
    ExcelXmlSheets(SpreadsheetXml &xml, qint64 cellCap, MemoryBudget &budget);

    bool read(const SpreadsheetRowHandler &handle);
    QByteArray error() const { return m_error; }

private:
    void startElement();
    void endElement(const SpreadsheetRowHandler &handle);
    void startRow();
    void startCell();
    void appendText(QStringView text);
    void endCell();
    void endRow(const SpreadsheetRowHandler &handle);
    int number(QStringView attribute, int otherwise) const;

    SpreadsheetXml &m_xml;
    CellCap m_cellCap;
    MemoryBudget &m_budget;
    QByteArray m_error;
    MergedCells m_merged;
    QHash<QString, bool> m_sheetNames; // of the sheets so far

    SpreadsheetRow m_row;
    qint64 m_rowBytes = 0; // taken from the budget for the row's cells
    int m_nextRow = 1;     // the number of a row without an index
    int m_column = 0;      // of the current cell, from 0
    int m_nextColumn = 0;  // of a cell without an index
    int m_mergeAcross = 0;
    int m_mergeDown = 0;
    bool m_inCell = false;
    bool m_formula = false;
    bool m_dataSeen = false;
    int m_dataDepth = 0;    // inside the cell's Data, with its formatted parts
    int m_commentDepth = 0; // a comment on the cell, which is no cell text
    QString m_text;
};
