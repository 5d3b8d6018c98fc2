#pragma once

#include "catalogue/catalogue.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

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

    // Hands every row with text of every sheet of the .ods or .xlsx at path
    // to handle, one at a time, so that no sheet is held whole; the row's
    // cells stop before column columnCap. False, with error set, for a file
    // that is no spreadsheet or is broken, after the rows read until then.
    using RowHandler = std::function<void(const QString &sheet, const CatalogueRow &row)>;
    static bool readSpreadsheet(const QByteArray &path, int columnCap, const RowHandler &handle,
                                QString &error);

private:
    bool readSpreadsheet(const QString &path);

    QList<CatalogueTable> m_tables;
    QString m_error;
};
