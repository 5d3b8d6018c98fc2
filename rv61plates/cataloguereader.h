#pragma once

#include "catalogue.h"

#include <QList>
#include <QString>

// Reads a catalogue file into its tables: an .ods or .xlsx spreadsheet,
// told by its content, through the spreadsheet reader; or delimited text in
// any encoding rv61-check reads (UTF-8 with or without a byte order mark,
// UTF-16 with one or plainly UTF-16 without, else Windows-1252).
class CatalogueReader
{
public:
    // False, with error() set, when the file cannot be read as a catalogue.
    bool read(const QString &path);

    QList<CatalogueTable> tables() const { return m_tables; }
    QString error() const { return m_error; }

    // Text of a file that is not a spreadsheet, decoded; false for one that
    // is not text.
    static bool decodeText(const QByteArray &bytes, QString &text, QString &error);

private:
    bool readSpreadsheet(const QString &path);

    QList<CatalogueTable> m_tables;
    QString m_error;
};
