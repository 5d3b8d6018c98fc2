#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/cellkind.h"

#include <QList>
#include <QMap>

#include <array>
#include <optional>

// What the choice of a table's columns needs of its rows, gathered as they
// pass one at a time, so that the rows need not be held: per column, its
// cells with text, its ID-shaped ones and its first ID-shaped row, and how
// many of its cells are of each kind (CellKind); the rows
// above the first row that holds any ID-shaped cell, for the header; the
// first row and the first filled one.
//
// A column whose first ID comes further down has its header above rows not
// held: gatherRowsAbove() asks for them, and the rows are then offered
// again from the first.
class ColumnSurvey
{
public:
    void add(const CatalogueRow &row);

    // Every row of a table.
    static ColumnSurvey of(const QList<CatalogueRow> &rows);

    int rowCount() const { return m_rows; }
    // As the file numbers it; 0 without rows.
    int lastNumber() const { return m_lastNumber; }
    std::optional<CatalogueRow> firstRow() const { return m_firstRow; }
    // The rows with text, counted up to two, and the first of them.
    int filledRows() const { return m_filledRows; }
    std::optional<CatalogueRow> firstFilledRow() const { return m_firstFilled; }
    // The rows above the first that holds an ID-shaped cell: every row,
    // when none does.
    const QList<CatalogueRow> &rowsAboveIds() const { return m_aboveAnyId; }

    int filledCells(int column) const { return m_filled.value(column); }
    const QMap<int, int> &idShapedCells() const { return m_shaped; }
    const QMap<int, int> &filledCellsByColumn() const { return m_filled; }
    // The index of the column's first ID-shaped row, or -1.
    int firstIdRow(int column) const { return m_firstIdRow.value(column, -1); }
    // The kind of more than half the column's cells with text; Empty when
    // no kind is.
    CellKind::Kind kindOf(int column) const;
    // Whether most of the column's cells with text are text people write,
    // not dates, numbers or prices.
    bool holdsText(int column) const;

    // Whether the rows above the column's first ID-shaped row are held:
    // always when it has none.
    bool holdsRowsAbove(int column) const;
    // Those rows, when held.
    QList<CatalogueRow> rowsAbove(int column) const;
    // Makes a pass of add() from the first row again gather the rows above
    // the column's first ID-shaped row.
    void gatherRowsAbove(int column);

private:
    int m_rows = 0;
    int m_lastNumber = 0;
    std::optional<CatalogueRow> m_firstRow;
    int m_filledRows = 0;
    std::optional<CatalogueRow> m_firstFilled;
    bool m_idSeen = false;
    QList<CatalogueRow> m_aboveAnyId;
    QMap<int, int> m_filled;
    QMap<int, int> m_shaped;
    QMap<int, int> m_firstIdRow;
    QList<std::array<int, CellKind::Count>> m_kinds; // by column
    // While gathering again: the column, the rows so far and the next index.
    int m_gatherColumn = -1;
    QList<CatalogueRow> m_gathered;
    int m_gatherAt = 0;
};
