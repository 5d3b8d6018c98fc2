#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One row of a catalogue, with the text of each cell from column A on.
struct CatalogueRow
{
    // As the spreadsheet numbers it; in text, the line the record starts on,
    // so that a place and --rows count alike.
    int number = 0;
    QStringList cells;
    // The columns whose cell is a formula saved without its result, as
    // openpyxl saves every formula: empty, yet not an empty cell.
    QList<int> formulas = {};

    QString cell(int column) const { return column >= 0 ? cells.value(column) : QString(); }
    bool isFormulaWithoutValue(int column) const { return formulas.contains(column); }
    // What a report says of such a cell, after its place.
    static QString formulaWithoutValueMessage();
};

// A sheet of a spreadsheet, or the whole of a text file: its rows with text,
// in order.
struct CatalogueTable
{
    QString file;
    QString sheet; // empty for text
    QList<CatalogueRow> rows;

    bool isSpreadsheet() const { return !sheet.isEmpty(); }
    // "catalogue.ods:Books!A12", "'My Books'!A12" for a sheet with blanks;
    // "catalogue.csv:12" for text, by the line the record starts on. Made for
    // reports, so shown as ShownText shows text.
    QString reference(const CatalogueRow &row, int column) const;
    // "Books!A12", or "'My Books'!A12" for a sheet name with blanks, as
    // the file holds it: not yet shown as ShownText shows text.
    static QString cellName(const QString &sheet, int number, int column);
    // "A" for column 0, "AA" for column 26.
    static QString columnName(int column);
    // The column a name of letters stands for, or -1.
    static int columnOfName(const QString &name);
};
