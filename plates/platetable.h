#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/columnchoice.h"

#include <QString>

// A sheet or text file that gives plates, with the columns chosen for it;
// its rows are not held, but read again when they are needed.
struct PlateTable
{
    CatalogueTable table;
    ColumnChoice columns;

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
