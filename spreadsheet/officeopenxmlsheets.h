#pragma once

#include "spreadsheet/cellcap.h"
#include "spreadsheet/memorybudget.h"
#include "spreadsheet/mergedcells.h"
#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/spreadsheetxml.h"

#include <QHash>
#include <QList>

// The sheets of an Office Open XML workbook: the sheet list of
// xl/workbook.xml, where each sheet lives by its relationships, the shared
// strings, and each sheet's cells: shared strings, inline strings, the
// string results of formulas and the values of all others. A formula saved
// without its result is marked as such, and a cell merged down over rows
// stands in each of them.
class OfficeOpenXmlSheets
{
public:
    OfficeOpenXmlSheets(ZipArchive &archive, qint64 cellCap, MemoryBudget &budget);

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
    bool appendShared(QStringView text);
    QString sharedString(qsizetype index) const;
    bool readSheet(const Sheet &sheet, const SpreadsheetRowHandler &handle);
    bool mayHoldMerges(const QByteArray &entry);
    bool readMerges(const QByteArray &entry);
    void startCell(SpreadsheetXml &xml);
    void appendText(QStringView text);
    void endCell();
    void endRow(const SpreadsheetRowHandler &handle);
    bool finish(SpreadsheetXml &xml);
    QByteArray entryOf(const QString &target) const;

    ZipArchive &m_archive;
    CellCap m_cellCap;
    MemoryBudget &m_budget;
    QByteArray m_error;
    QList<Sheet> m_sheets;
    QHash<QString, QString> m_targets; // relationship ID to target
    QString m_sharedStringsTarget;
    // Every shared string in one, each ending where m_sharedEnds says, as a
    // string of its own would cost more than the little text most hold.
    QString m_sharedText;
    QList<quint32> m_sharedEnds;

    // The sheet's merges over rows: by their first cell, their last row.
    QHash<quint64, int> m_mergeStarts;
    MergedCells m_merged;

    // The row and cell being read.
    SpreadsheetRow m_row;
    qint64 m_rowBytes = 0; // taken from the budget for the row's cells
    int m_column = 0;
    QString m_cellType;
    bool m_formula = false;
    QString m_text;
};
