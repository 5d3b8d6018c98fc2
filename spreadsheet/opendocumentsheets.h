#pragma once

#include "spreadsheet/cellcap.h"
#include "spreadsheet/memorybudget.h"
#include "spreadsheet/mergedcells.h"
#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/spreadsheetxml.h"

#include <QHash>

// The sheets of an OpenDocument spreadsheet, from its content.xml or from a
// flat .fods file: every table with its rows, repeated rows and cells
// counted out, and each cell's text as its paragraphs show it, one line
// each. A comment, and a shape or text box drawn in a cell, are no cell
// text; a formula saved without its result is marked as such, and a cell
// merged down over rows stands in each of them.
class OpenDocumentSheets
{
public:
    OpenDocumentSheets(SpreadsheetXml &xml, qint64 cellCap, MemoryBudget &budget);

    // False, with error() set, when the document is broken or passes a cap.
    bool read(const SpreadsheetRowHandler &handle);
    QByteArray error() const { return m_error; }

private:
    void startElement();
    void startCell(QStringView name);
    void endElement(const SpreadsheetRowHandler &handle);
    void appendText(QStringView text);
    void endCell();
    void endRow(const SpreadsheetRowHandler &handle);
    void hand(const SpreadsheetRow &row, const SpreadsheetRowHandler &handle);
    int count(QStringView attribute) const;

    SpreadsheetXml &m_xml;
    CellCap m_cellCap;
    MemoryBudget &m_budget;
    QByteArray m_error;
    MergedCells m_merged;
    QHash<QString, bool> m_sheetNames; // of the sheets so far

    SpreadsheetRow m_row;
    qint64 m_rowBytes = 0;   // taken from the budget for the row's cells
    qint64 m_rowsBefore = 0; // rows of the sheet before the current one
    int m_tableDepth = 0;    // rows count only inside a table
    int m_rowRepeats = 1;
    qint64 m_column = 0; // of the current cell
    int m_cellRepeats = 1;
    int m_rowsSpanned = 1;
    bool m_inCell = false;
    bool m_formulaWithoutValue = false; // so far: a formula, and no value
    int m_paragraphs = 0;               // started in the current cell
    int m_paragraphDepth = 0;
    int m_skipDepth = 0; // inside a comment or a drawing, which are no cell text
    QString m_text;
};
