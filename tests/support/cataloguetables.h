#pragma once

#include "catalogue/catalogue.h"

#include <QList>
#include <QString>
#include <QStringList>

// A catalogue table of the given records, as a reader of books.csv would
// give it: each record on a line of its own, numbered from 1.
inline CatalogueTable tableOf(const QList<QStringList> &records, const QString &sheet = QString())
{
    CatalogueTable table{QStringLiteral("books.csv"), sheet, {}};
    int number = 0;
    for (const QStringList &cells : records) {
        ++number;
        table.rows += CatalogueRow{number, cells};
    }
    return table;
}
