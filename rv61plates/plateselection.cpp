/*
 * Turns row ranges and IDs into an ordered list of catalogue rows, with the problems and notes met
 * on the way. Rows come in through addAll, addRows and addId, which all end in add, where a repeat
 * is ignored. IDs are looked up in an index over every table, built at first use, so the tables
 * must not change after that. dropDuplicates belongs after the choosing: it judges the rows chosen
 * so far, and a later addId would reset the count it keeps for a duplicated ID.
 */
#include "rv61plates/plateselection.h"

#include "checker/showntext.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// 'My Books' as places write it, or My Books as it is.
QString unquoted(const QString &name)
{
    // The size check keeps a lone quote from serving as both the opening and the closing one.
    // Doubled quotes inside become single: 'Bob''s' gives Bob's.
    if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return name;
}

} // namespace

// Both lists are held by reference, so they must outlive this object. They run in parallel: the
// columns at an index belong to the table at that index.
PlateSelection::PlateSelection(const QList<CatalogueTable> &tables,
                               const QList<ColumnChoice> &columns)
    : m_tables(tables), m_columns(columns)
{}

// The header row and whatever stands above it are no books, nor is a row whose ID cell is empty or
// only spaces.
bool PlateSelection::isBook(int table, int row) const
{
    const ColumnChoice &columns = m_columns.at(table);
    if (row <= columns.headerRow)
        return false;
    return !m_tables.at(table).rows.at(row).cell(columns.idColumn).trimmed().isEmpty();
}

QString PlateSelection::idOf(const Chosen &chosen) const
{
    return m_tables.at(chosen.table)
        .rows.at(chosen.row)
        .cell(m_columns.at(chosen.table).idColumn)
        .trimmed();
}

// The table goes in the upper 32 bits of the key and the row in the lower, so table 1, row 5 is
// 4294967301 and no two places collide. dropDuplicates leaves m_taken alone, so a row it took back
// is not added again.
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

// The tables a name picks, the first way that fits any: a sheet by its
// name; a file as given, then by its base name; a sheet by its name in any
// case; FILE:SHEET, as places begin. A name that fits several is for the
// caller to refuse.
QList<int> PlateSelection::tablesNamed(const QString &name) const
{
    using Fits = std::function<bool(const CatalogueTable &)>;
    const auto isFile = [](const CatalogueTable &table, const QString &file) {
        return table.file == file || QFileInfo(table.file).fileName() == file;
    };
    const auto isSheet = [](const CatalogueTable &table, const QString &sheet,
                            Qt::CaseSensitivity cases) {
        return table.isSpreadsheet() && table.sheet.compare(sheet, cases) == 0;
    };
    const QString bare = unquoted(name); // a sheet's name, or a file's
    // The last colon splits file from sheet, so a colon earlier in the path stays with the file:
    // C:/lists/books.ods:Books gives C:/lists/books.ods and Books.
    const qsizetype colon = name.lastIndexOf(u':');
    const QString filePart = colon < 0 ? QString() : name.left(colon);
    const QString sheetPart = colon < 0 ? QString() : unquoted(name.mid(colon + 1));
    const QList<Fits> ways{
        [&](const CatalogueTable &table) { return isSheet(table, bare, Qt::CaseSensitive); },
        [&](const CatalogueTable &table) { return table.file == bare; },
        [&](const CatalogueTable &table) { return isFile(table, bare); },
        [&](const CatalogueTable &table) { return isSheet(table, bare, Qt::CaseInsensitive); },
        [&](const CatalogueTable &table) {
            return colon > 0 && isFile(table, filePart) &&
                   isSheet(table, sheetPart, Qt::CaseSensitive);
        },
        [&](const CatalogueTable &table) {
            return colon > 0 && isFile(table, filePart) &&
                   isSheet(table, sheetPart, Qt::CaseInsensitive);
        },
    };
    // A looser way is tried only when the stricter ones fit nothing. With sheets Books and books,
    // the name Books picks the first alone, while BOOKS picks both.
    for (const Fits &fits : ways) {
        QList<int> tables;
        for (int table = 0; table < m_tables.size(); ++table) {
            if (fits(m_tables.at(table)))
                tables += table;
        }
        if (!tables.isEmpty())
            return tables;
    }
    return {};
}

// The shortest name that --rows picks the table by: its sheet, or its file
// by base name, then as given.
QString PlateSelection::nameOf(int table) const
{
    const CatalogueTable &catalogue = m_tables.at(table);
    const QString base = QFileInfo(catalogue.file).fileName();
    const QStringList names = catalogue.isSpreadsheet()
                                  ? QStringList{catalogue.sheet, base + u':' + catalogue.sheet,
                                                catalogue.file + u':' + catalogue.sheet}
                                  : QStringList{base, catalogue.file};
    for (const QString &name : names) {
        // Asking tablesNamed itself keeps the names shown in messages in step with what --rows
        // accepts. For a/books.csv and b/books.csv, books.csv fits both, so the file as given is
        // used.
        if (tablesNamed(name) == QList<int>{table})
            return name;
    }
    return names.last();
}

QString PlateSelection::namesOf(const QList<int> &tables) const
{
    QStringList names;
    for (const int table : tables)
        names += u'\'' + ShownText::of(nameOf(table)) + u'\'';
    return names.join(QStringLiteral(", "));
}

bool PlateSelection::addRows(const QString &spec, QString &error)
{
    // Books!12-40 captures Books, 12-40, 12 and 40. A plain 12 leaves the first and last groups
    // unset, so the range runs from 12 to 12.
    static const QRegularExpression shape(QStringLiteral(R"(^(?:(.+)!)?((\d+)(?:-(\d+))?)$)"));
    const QRegularExpressionMatch match = shape.match(spec);
    if (!match.hasMatch()) {
        error = QStringLiteral("--rows takes FIRST-LAST or SHEET!FIRST-LAST, not '%1'").arg(spec);
        return false;
    }
    const QString name = match.captured(1);
    const QString range = match.captured(2);
    const int first = match.captured(3).toInt();
    const int last = match.hasCaptured(4) ? match.captured(4).toInt() : first;
    // Without a name every table is a candidate, which settles the choice only when there is just
    // one.
    QList<int> all(m_tables.size());
    std::iota(all.begin(), all.end(), 0);
    const QList<int> tables = match.hasCaptured(1) ? tablesNamed(name) : all;
    if (tables.isEmpty()) {
        // One arg call fills in all three texts, so a %2 typed by the user is not taken for a
        // placeholder.
        error = QStringLiteral("--rows %1: no sheet named '%2' among the sheets and files with "
                               "IDs: %3")
                    .arg(spec, unquoted(name), namesOf(all));
        return false;
    }
    if (tables.size() > 1) {
        const QString which = match.hasCaptured(1)
                                  ? QStringLiteral("'%1' fits several sheets or files").arg(name)
                                  : QStringLiteral("there are several sheets or files");
        error = QStringLiteral("--rows %1: %2: %3; name one, as in --rows '%4!%5'")
                    .arg(spec, which, namesOf(tables), nameOf(tables.first()), range);
        return false;
    }
    const int table = tables.first();
    bool any = false;
    // The range is compared with the row's own number, while add takes the index into rows. A row
    // chosen before still counts as found, so overlapping ranges give no note.
    for (int row = 0; row < m_tables.at(table).rows.size(); ++row) {
        const int number = m_tables.at(table).rows.at(row).number;
        if (number >= first && number <= last && isBook(table, row)) {
            add(table, row);
            any = true;
        }
    }
    // An empty range is a note, not an error: the call still succeeds.
    if (!any)
        m_notes += QStringLiteral("--rows %1: %2").arg(spec, whyNoBook(table, first, last));
    return true;
}

// Why a range of rows holds no book, so that a run that makes nothing says so.
QString PlateSelection::whyNoBook(int table, int first, int last) const
{
    // Tested first, since a range such as 40-12 can match no row whatever the table holds.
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
    // Only a nine-character ID with its dash in third place is shortened: AB-123456 becomes
    // AB123456.
    const QString trimmed = id.trimmed();
    return trimmed.size() == 9 && trimmed.at(2) == u'-' ? trimmed.left(2) + trimmed.mid(3)
                                                        : trimmed;
}

const QHash<QString, QList<PlateSelection::Chosen>> &PlateSelection::rowsOfId()
{
    // Every book is indexed, chosen or not, so an ID shared with an unchosen row shows up too.
    if (m_rowsOfId.isEmpty()) {
        for (int table = 0; table < m_tables.size(); ++table) {
            for (int row = 0; row < m_tables.at(table).rows.size(); ++row) {
                if (isBook(table, row))
                    m_rowsOfId[keyOf(idOf({table, row}))] += Chosen{table, row};
            }
        }
    }
    return m_rowsOfId;
}

QString PlateSelection::severalRows(const QString &id, const QList<Chosen> &rows) const
{
    QStringList places;
    for (const Chosen &chosen : rows) {
        const CatalogueTable &table = m_tables.at(chosen.table);
        places += table.reference(table.rows.at(chosen.row), m_columns.at(chosen.table).idColumn);
    }
    return QStringLiteral("%1: stands on several rows: %2")
        .arg(ShownText::of(id), places.join(u' '));
}

void PlateSelection::addId(const QString &id, const QString &place)
{
    const QString lead = place.isEmpty() ? QString() : place + QStringLiteral(": ");
    const QList<Chosen> rows = rowsOfId().value(keyOf(id));
    if (rows.isEmpty()) {
        // Each call counts, so the same unknown ID given twice adds two to unmade.
        m_problems += lead + QStringLiteral("%1: not in the catalogue").arg(ShownText::of(id));
        ++m_notFound;
        return;
    }
    if (rows.size() > 1) {
        if (!m_unmadeOfDuplicate.contains(keyOf(id)))
            m_problems += lead + severalRows(id, rows);
        // A duplicated ID counts once however often it is named, and its problem is noted the
        // first time only.
        m_unmadeOfDuplicate.insert(keyOf(id), 1);
        return;
    }
    add(rows.first().table, rows.first().row);
}

// Only IDs shaped as IDs: a note such as "n/a" on many rows is a bad ID on
// each, which the check of the IDs reports row by row.
void PlateSelection::dropDuplicates()
{
    QList<Chosen> kept;
    QHash<QString, int> dropped;
    for (const Chosen &chosen : std::as_const(m_chosen)) {
        const QString id = idOf(chosen);
        const QString key = keyOf(id);
        // The twin need not be chosen: if rows 5 and 9 share an ID and only row 5 was picked, row
        // 5 is still dropped.
        if (!ColumnChoice::isIdShaped(id) || rowsOfId().value(key).size() < 2) {
            kept += chosen;
            continue;
        }
        if (!m_unmadeOfDuplicate.contains(key) && !dropped.contains(key))
            m_problems += severalRows(id, rowsOfId().value(key));
        ++dropped[key];
    }
    // The larger count is kept, not the sum, because addId and the dropped rows speak of the same
    // books: an ID named once, with both its rows chosen by range, counts 2, not 3.
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it)
        m_unmadeOfDuplicate[it.key()] = std::max(m_unmadeOfDuplicate.value(it.key()), it.value());
    m_chosen = kept;
}

int PlateSelection::unmade() const
{
    // Iterating a QHash yields its values, so the counts are summed on top of m_notFound: one
    // unknown ID and a duplicate counted 2 give 3.
    return std::accumulate(m_unmadeOfDuplicate.cbegin(), m_unmadeOfDuplicate.cend(), m_notFound);
}
