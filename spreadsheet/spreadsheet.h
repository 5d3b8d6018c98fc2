#pragma once

#include <QList>
#include <QString>

#include <functional>

// One cell with text, and the row that holds it, as a spreadsheet reader
// hands them over.
struct SpreadsheetCell
{
    int column = 0; // 0 for column A
    QString text;
};

struct SpreadsheetRow
{
    QString sheet;
    int number = 0;               // 1 for the first row
    QList<SpreadsheetCell> cells; // only those with text, left to right

    // How a spreadsheet names a cell of this row: "Books!A12", or
    // "'My Books'!A12" for a sheet name with blanks or other signs in it.
    QString reference(int column) const;
};

using SpreadsheetRowHandler = std::function<void(const SpreadsheetRow &row)>;
