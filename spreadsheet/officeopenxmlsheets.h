#pragma once

#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/spreadsheetxml.h"

#include <QHash>
#include <QStringList>

// The sheets of an Office Open XML workbook: the sheet list of
// xl/workbook.xml, where each sheet lives by its relationships, the shared
// strings, and each sheet's cells: shared strings, inline strings, the
// string results of formulas and the values of all others.
class OfficeOpenXmlSheets
{
public:
    OfficeOpenXmlSheets(ZipArchive &archive, qint64 cellCap);

    bool read(const SpreadsheetRowHandler &handle);
    QByteArray error() const { return m_error; }

private:
    struct Sheet
    {
        QString name;
        QString relationship;
    };

    bool readSheetList();
    bool readRelationships();
    bool readSharedStrings();
    bool readSheet(const Sheet &sheet, const SpreadsheetRowHandler &handle);
    void startCell(SpreadsheetXml &xml);
    void endCell();
    bool finish(SpreadsheetXml &xml);
    QByteArray entryOf(const QString &target) const;

    ZipArchive &m_archive;
    qint64 m_cellsLeft;
    QByteArray m_error;
    QList<Sheet> m_sheets;
    QHash<QString, QString> m_targets; // relationship ID to target
    QString m_sharedStringsTarget;
    QStringList m_sharedStrings;

    // The row and cell being read.
    SpreadsheetRow m_row;
    int m_column = 0;
    QString m_cellType;
    QString m_text;
};
