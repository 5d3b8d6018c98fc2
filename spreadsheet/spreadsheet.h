#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// One cell with text, and the row that holds it, as a spreadsheet reader
// hands them over. A formula saved without its result (as openpyxl and odfpy
// save them) is handed over too, without text, as it is no empty cell.
struct SpreadsheetCell
{
    int column = 0; // 0 for column A
    QString text;
    bool formulaWithoutValue = false;
    // The text is a merged cell's, from the row where the merge starts: the
    // file holds it once, but it stands in every row the merge covers.
    bool mergedFromAbove = false;
};

struct SpreadsheetRow
{
    QString sheet;
    int number = 0;               // 1 for the first row
    QList<SpreadsheetCell> cells; // only those with text or a formula, left to right

    // How a spreadsheet names a cell of this row: "Books!A12", or
    // "'My Books'!A12" for a sheet name with blanks or other signs in it.
    QString reference(int column) const;
};

using SpreadsheetRowHandler = std::function<void(const SpreadsheetRow &row)>;

// What a file with two sheets of one name is told: their places would be
// one another's.
QByteArray sameSheetNameError(const QString &sheet);
