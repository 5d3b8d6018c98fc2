#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/columnchoice.h"

#include <QList>
#include <QString>
#include <QStringList>

// A sheet or text file that gives plates, with the columns chosen for it;
// its rows are not held, but read again when they are needed.
struct PlateTable
{
    CatalogueTable table;
    ColumnChoice columns;
    // What a window shows to change the columns: the header row's cells,
    // empty without one, and the columns that hold text in some row.
    QStringList header;
    QList<int> filledColumns;
    // The rows above the first ID, any of which may be the header (a few).
    QList<CatalogueRow> rowsAbove;

    // "catalogue.ods:Books", or the file for text: as the file names it,
    // not yet shown as ShownText shows text.
    QString name() const
    {
        return table.isSpreadsheet() ? table.file + u':' + table.sheet : table.file;
    }
    // Of the ID's cell in the row of that number, for reports.
    QString reference(int number) const
    {
        return table.reference(CatalogueRow{number, {}}, columns.idColumn);
    }
};
