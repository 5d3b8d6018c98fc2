/*
 * Tallies a table's rows as they pass, then answers questions about its columns from the tallies.
 * add() has two modes: counting at first, and after gatherRowsAbove() only keeping rows. The
 * second mode relies on the first ID row found by the first, so a full counting pass must come
 * before it.
 */
#include "catalogue/columnsurvey.h"

#include <algorithm>

void ColumnSurvey::add(const CatalogueRow &row)
{
    // Returns before any tally, so rows offered again are not counted twice. With the column's
    // first ID at index 5, rows 0 to 4 are kept.
    if (m_gatherColumn >= 0) {
        if (m_gatherAt++ < firstIdRow(m_gatherColumn))
            m_gathered += row;
        return;
    }
    const int index = m_rows++;
    m_lastNumber = row.number;
    if (!m_firstRow)
        m_firstRow = row;
    bool filled = false;
    bool anyId = false;
    for (int column = 0; column < row.cells.size(); ++column) {
        const CellKind::Kind kind = CellKind::of(row.cells.at(column));
        if (kind == CellKind::Empty)
            continue;
        filled = true;
        ++m_filled[column];
        if (m_kinds.size() <= column)
            m_kinds.resize(column + 1);
        ++m_kinds[column][kind];
        if (kind != CellKind::Id)
            continue;
        anyId = true;
        ++m_shaped[column];
        if (!m_firstIdRow.contains(column))
            m_firstIdRow.insert(column, index);
    }
    if (filled && m_filledRows++ == 0)
        m_firstFilled = row;
    m_filledRows = std::min(m_filledRows, 2);
    // Set before the append below, so the row with the first ID is itself left out.
    m_idSeen = m_idSeen || anyId;
    if (!m_idSeen)
        m_aboveAnyId += row;
}

ColumnSurvey ColumnSurvey::of(const QList<CatalogueRow> &rows)
{
    ColumnSurvey survey;
    for (const CatalogueRow &row : rows)
        survey.add(row);
    return survey;
}

CellKind::Kind ColumnSurvey::kindOf(int column) const
{
    if (column < 0 || column >= m_kinds.size())
        return CellKind::Empty;
    const std::array<int, CellKind::Count> &kinds = m_kinds.at(column);
    // More than half can hold for one kind at most, so the order does not matter; two dates and
    // two numbers give Empty.
    for (int kind = CellKind::Id; kind < CellKind::Count; ++kind) {
        if (2 * kinds[size_t(kind)] > filledCells(column))
            return CellKind::Kind(kind);
    }
    return CellKind::Empty;
}

bool ColumnSurvey::holdsText(int column) const
{
    if (column < 0 || column >= m_kinds.size())
        return false;
    int text = 0;
    // Text kinds are summed: two Words, one Figures and two Date cells pass here (6 > 5), though
    // kindOf() gives Empty.
    for (int kind = CellKind::Id; kind < CellKind::Count; ++kind)
        text += CellKind::isText(CellKind::Kind(kind)) ? m_kinds.at(column)[size_t(kind)] : 0;
    return 2 * text > filledCells(column);
}

bool ColumnSurvey::holdsRowsAbove(int column) const
{
    const int first = firstIdRow(column);
    // A column without an ID has first at -1, which passes the first test.
    return first <= m_aboveAnyId.size() || (m_gatherColumn == column && m_gatherAt >= first);
}

QList<CatalogueRow> ColumnSurvey::rowsAbove(int column) const
{
    const int first = firstIdRow(column);
    if (first < 0 || !holdsRowsAbove(column))
        return {};
    return first <= m_aboveAnyId.size() ? m_aboveAnyId.first(first) : m_gathered;
}

void ColumnSurvey::gatherRowsAbove(int column)
{
    m_gatherColumn = column;
    m_gathered.clear();
    m_gatherAt = 0;
}
