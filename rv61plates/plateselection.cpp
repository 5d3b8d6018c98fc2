#include "rv61plates/plateselection.h"

#include "checker/showntext.h"

#include <QRegularExpression>

PlateSelection::PlateSelection(const QList<CatalogueTable> &tables,
                               const QList<ColumnChoice> &columns)
    : m_tables(tables), m_columns(columns)
{}

bool PlateSelection::isBook(int table, int row) const
{
    const ColumnChoice &columns = m_columns.at(table);
    if (row <= columns.headerRow)
        return false;
    return !m_tables.at(table).rows.at(row).cell(columns.idColumn).trimmed().isEmpty();
}

void PlateSelection::add(int table, int row)
{
    if (!m_taken.contains(qint64(table) << 32 | row)) {
        m_taken.insert(qint64(table) << 32 | row);
        m_chosen += Chosen{table, row};
    }
}

void PlateSelection::addAll()
{
    for (int table = 0; table < m_tables.size(); ++table) {
        for (int row = 0; row < m_tables.at(table).rows.size(); ++row) {
            if (isBook(table, row))
                add(table, row);
        }
    }
}

bool PlateSelection::addRows(const QString &spec, QString &error)
{
    static const QRegularExpression shape(QStringLiteral(R"(^(?:(.+)!)?(\d+)(?:-(\d+))?$)"));
    const QRegularExpressionMatch match = shape.match(spec);
    if (!match.hasMatch()) {
        error = QStringLiteral("--rows takes FIRST-LAST or SHEET!FIRST-LAST, not '%1'").arg(spec);
        return false;
    }
    QString sheet = match.captured(1);
    if (sheet.size() >= 2 && sheet.startsWith(u'\'') && sheet.endsWith(u'\''))
        sheet = sheet.mid(1, sheet.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    const int first = match.captured(2).toInt();
    const int last = match.hasCaptured(3) ? match.captured(3).toInt() : first;
    QList<int> tables;
    for (int table = 0; table < m_tables.size(); ++table) {
        if (match.hasCaptured(1) ? m_tables.at(table).sheet == sheet : true)
            tables += table;
    }
    if (tables.isEmpty()) {
        error = QStringLiteral("--rows %1: no sheet named '%2'").arg(spec, sheet);
        return false;
    }
    if (tables.size() > 1) {
        error = QStringLiteral("--rows %1: there are several %2; name one, as in "
                               "--rows 'Books!12-40'")
                    .arg(spec, match.hasCaptured(1) ? QStringLiteral("sheets of that name")
                                                    : QStringLiteral("sheets or files"));
        return false;
    }
    const int table = tables.first();
    bool any = false;
    for (int row = 0; row < m_tables.at(table).rows.size(); ++row) {
        const int number = m_tables.at(table).rows.at(row).number;
        if (number >= first && number <= last && isBook(table, row)) {
            add(table, row);
            any = true;
        }
    }
    if (!any)
        m_notes += QStringLiteral("--rows %1: %2").arg(spec, whyNoBook(table, first, last));
    return true;
}

// Why a range of rows holds no book, so that a run that makes nothing says so.
QString PlateSelection::whyNoBook(int table, int first, int last) const
{
    if (first > last)
        return QStringLiteral("the first row comes after the last");
    const CatalogueTable &catalogue = m_tables.at(table);
    const int lastRow = catalogue.rows.isEmpty() ? 0 : catalogue.rows.last().number;
    const QString where = ShownText::of(
        catalogue.isSpreadsheet() ? catalogue.file + u':' + catalogue.sheet : catalogue.file);
    if (first > lastRow)
        return QStringLiteral("%1 ends at row %2").arg(where).arg(lastRow);
    return QStringLiteral("no book in these rows of %1: only a header or rows without an ID")
        .arg(where);
}

// With or without the dash, it is the same ID.
QString PlateSelection::keyOf(const QString &id)
{
    const QString trimmed = id.trimmed();
    return trimmed.size() == 9 ? trimmed.left(2) + trimmed.mid(3) : trimmed;
}

void PlateSelection::addId(const QString &id)
{
    if (m_rowsOfId.isEmpty()) {
        for (int table = 0; table < m_tables.size(); ++table) {
            for (int row = 0; row < m_tables.at(table).rows.size(); ++row) {
                if (isBook(table, row)) {
                    const QString cell =
                        m_tables.at(table).rows.at(row).cell(m_columns.at(table).idColumn);
                    m_rowsOfId[keyOf(cell)] += Chosen{table, row};
                }
            }
        }
    }
    const QList<Chosen> rows = m_rowsOfId.value(keyOf(id));
    if (rows.isEmpty()) {
        m_problems += QStringLiteral("%1: not in the catalogue").arg(ShownText::of(id));
        return;
    }
    if (rows.size() > 1) {
        QStringList places;
        for (const Chosen &chosen : rows) {
            const CatalogueTable &table = m_tables.at(chosen.table);
            places +=
                table.reference(table.rows.at(chosen.row), m_columns.at(chosen.table).idColumn);
        }
        m_problems += QStringLiteral("%1: stands on several rows: %2")
                          .arg(ShownText::of(id), places.join(u' '));
        return;
    }
    add(rows.first().table, rows.first().row);
}
