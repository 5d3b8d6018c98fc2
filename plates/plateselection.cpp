#include "plates/plateselection.h"

#include "checker/showntext.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <tuple>

namespace {

// 'My Books' as places write it, or My Books as it is.
QString unquoted(const QString &name)
{
    if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
        return name.mid(1, name.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return name;
}

} // namespace

PlateSelection::PlateSelection(const QList<PlateTable> &tables)
    : m_tables(tables), m_offered(tables.size()), m_lastNumber(tables.size())
{}

// What chose a row comes first in its order, then where the row stands.
quint64 PlateSelection::nextOrder()
{
    return m_requests++ << 40;
}

// Below the first ID an empty ID cell means no book, as notes and blank
// rows have none; above it, between the header and the first ID, a row with
// text is a book whose ID is not yet given, to be reported.
bool PlateSelection::isBook(int table, int row, const CatalogueRow &cells) const
{
    const ColumnChoice &columns = m_tables.at(table).columns;
    if (row <= columns.headerRow)
        return false;
    if (cells.isFormulaWithoutValue(columns.idColumn))
        return true;
    if (row < columns.firstIdRow)
        return std::any_of(cells.cells.cbegin(), cells.cells.cend(),
                           [](const QString &cell) { return !cell.trimmed().isEmpty(); });
    return !cells.cell(columns.idColumn).trimmed().isEmpty();
}

void PlateSelection::addAll()
{
    m_allOrder = nextOrder();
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
    for (const Fits &fits : ways) {
        QList<int> tables;
        for (int table = 0; table < m_tables.size(); ++table) {
            if (fits(m_tables.at(table).table))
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
    const CatalogueTable &catalogue = m_tables.at(table).table;
    const QString base = QFileInfo(catalogue.file).fileName();
    const QStringList names = catalogue.isSpreadsheet()
                                  ? QStringList{catalogue.sheet, base + u':' + catalogue.sheet,
                                                catalogue.file + u':' + catalogue.sheet}
                                  : QStringList{base, catalogue.file};
    for (const QString &name : names) {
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
    QList<int> all(m_tables.size());
    std::iota(all.begin(), all.end(), 0);
    const QList<int> tables = match.hasCaptured(1) ? tablesNamed(name) : all;
    if (tables.isEmpty()) {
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
    m_ranges += Range{spec, tables.first(), first, last, nextOrder(), false};
    return true;
}

// Why a range of rows holds no book, so that a run that makes nothing says so.
// In text a record may take several lines; a range of lines inside one
// holds no row of its own.
void PlateSelection::noteRowStart(Range &range, int number)
{
    if (number < range.first)
        range.before = number;
    else if (number <= range.last)
        range.starts = true;
}

QString PlateSelection::whyNoBook(const Range &range) const
{
    if (range.first > range.last)
        return QStringLiteral("the first row comes after the last");
    const CatalogueTable &catalogue = m_tables.at(range.table).table;
    const int lastRow = m_lastNumber.at(range.table);
    const QString where = ShownText::of(
        catalogue.isSpreadsheet() ? catalogue.file + u':' + catalogue.sheet : catalogue.file);
    if (range.first > lastRow)
        return QStringLiteral("%1 ends at row %2").arg(where).arg(lastRow);
    if (!catalogue.isSpreadsheet() && !range.starts && range.before > 0) {
        return QStringLiteral("these lines of %1 lie inside the record that starts on line %2; "
                              "--rows %2 chooses it")
            .arg(where)
            .arg(range.before);
    }
    return QStringLiteral("no book in these rows of %1: only a header or rows without an ID")
        .arg(where);
}

// With or without the dash, it is the same ID.
QString PlateSelection::keyOf(const QString &id)
{
    const QString trimmed = id.trimmed();
    return trimmed.size() == 9 && trimmed.at(2) == u'-' ? trimmed.left(2) + trimmed.mid(3)
                                                        : trimmed;
}

// A key of 8 ASCII characters, as every ID-shaped one with an ASCII dash
// or none has, in one number.
bool PlateSelection::packs(const QString &key, quint64 &packed)
{
    if (key.size() != 8)
        return false;
    packed = 0;
    for (const QChar c : key) {
        if (c.unicode() >= 0x80)
            return false;
        packed = packed << 8 | c.unicode();
    }
    return true;
}

void PlateSelection::noteIdRow(const QString &key, const Place &place)
{
    quint64 packed = 0;
    if (packs(key, packed))
        m_idRows += IdRow{packed, place};
    else
        m_oddIds[key] += place;
}

// In the order the rows were offered.
QList<PlateSelection::Place> PlateSelection::placesOf(const QString &key) const
{
    quint64 packed = 0;
    if (!packs(key, packed))
        return m_oddIds.value(key);
    const auto [from, to] =
        std::equal_range(m_idRows.cbegin(), m_idRows.cend(), IdRow{packed, {}},
                         [](const IdRow &a, const IdRow &b) { return a.key < b.key; });
    QList<Place> places;
    for (auto row = from; row != to; ++row)
        places += row->place;
    return places;
}

void PlateSelection::addId(const QString &id, const QString &place)
{
    const QString lead = place.isEmpty() ? QString() : place + QStringLiteral(": ");
    m_asked += Asked{id, keyOf(id), lead, nextOrder()};
    m_rowsOfAsked.insert(keyOf(id), {});
}

PlateSelection::Chosen PlateSelection::chosenOf(int table, int row, const CatalogueRow &cells,
                                                const QString &id, bool idShaped, quint64 order)
{
    const QByteArray idText = id.toUtf8();
    const ColumnChoice &columns = m_tables.at(table).columns;
    const QByteArray title = cells.cell(columns.titleColumn).simplified().toUtf8();
    const Chosen chosen{table,
                        row,
                        cells.number,
                        idShaped,
                        order,
                        m_texts.size(),
                        int(idText.size()),
                        int(title.size()),
                        cells.isFormulaWithoutValue(columns.idColumn)};
    m_texts += idText;
    m_texts += title;
    return chosen;
}

// Only the rows chosen are kept, and of the others the IDs shaped as IDs,
// packed, to find the duplicates.
void PlateSelection::offer(int table, const CatalogueRow &row)
{
    const int index = m_offered[table]++;
    m_lastNumber[table] = row.number;
    if (!isBook(table, index, row)) {
        for (Range &range : m_ranges) {
            if (range.table == table)
                noteRowStart(range, row.number);
        }
        return;
    }
    const quint64 at = m_books++;
    const QString id = row.cell(m_tables.at(table).columns.idColumn).trimmed();
    const QString key = keyOf(id);
    const bool idShaped = ColumnChoice::isIdShaped(id);
    if (idShaped)
        noteIdRow(key, Place{table, row.number});
    if (row.isFormulaWithoutValue(m_tables.at(table).columns.idColumn) && m_formulaIds++ == 0)
        m_firstFormulaId = Place{table, row.number};
    if (const auto asked = m_rowsOfAsked.find(key); asked != m_rowsOfAsked.end())
        *asked += chosenOf(table, index, row, id, idShaped, 0);
    std::optional<quint64> order = m_allOrder;
    for (Range &range : m_ranges) {
        if (range.table == table)
            noteRowStart(range, row.number);
        if (range.table != table || row.number < range.first || row.number > range.last)
            continue;
        range.any = true;
        order = std::min(order.value_or(range.order), range.order);
    }
    if (order)
        m_chosen += chosenOf(table, index, row, id, idShaped, *order | at);
}

// Said of an ID not found, when it may be a formula's value the file lacks.
QString PlateSelection::formulaIdsNote() const
{
    if (m_formulaIds == 0)
        return {};
    const QString place = m_tables.at(m_firstFormulaId.table).reference(m_firstFormulaId.number);
    return m_formulaIds == 1 ? QStringLiteral("; the ID of %1 is %2")
                                   .arg(place, CatalogueRow::formulaWithoutValueMessage())
                             : QStringLiteral("; %1 IDs, from %2 on, are each %3")
                                   .arg(QString::number(m_formulaIds), place,
                                        CatalogueRow::formulaWithoutValueMessage());
}

void PlateSelection::finish()
{
    std::stable_sort(m_idRows.begin(), m_idRows.end(),
                     [](const IdRow &a, const IdRow &b) { return a.key < b.key; });
    for (const Range &range : std::as_const(m_ranges)) {
        if (!range.any)
            m_notes += QStringLiteral("--rows %1: %2").arg(range.spec, whyNoBook(range));
    }
    for (const Asked &asked : std::as_const(m_asked)) {
        const QList<Chosen> rows = m_rowsOfAsked.value(asked.key);
        if (rows.isEmpty()) {
            m_problems += asked.lead +
                          QStringLiteral("%1: not in the catalogue").arg(ShownText::of(asked.id)) +
                          formulaIdsNote();
            ++m_notFound;
        } else if (rows.size() > 1) {
            QList<Place> places;
            for (const Chosen &row : rows)
                places += Place{row.table, row.number};
            if (!m_unmadeOfDuplicate.contains(asked.key))
                m_problems += asked.lead + severalRows(asked.id, referencesOf(places));
            m_unmadeOfDuplicate.insert(asked.key, 1);
        } else {
            Chosen chosen = rows.first();
            chosen.order = asked.order;
            m_chosen += chosen;
        }
    }
    m_rowsOfAsked.clear();
    putInOrder();
}

// Each row once, where what chose it first puts it.
void PlateSelection::putInOrder()
{
    const auto byRow = [](const Chosen &a, const Chosen &b) {
        return std::tie(a.table, a.row, a.order) < std::tie(b.table, b.row, b.order);
    };
    std::sort(m_chosen.begin(), m_chosen.end(), byRow);
    const auto sameRow = [](const Chosen &a, const Chosen &b) {
        return a.table == b.table && a.row == b.row;
    };
    m_chosen.erase(std::unique(m_chosen.begin(), m_chosen.end(), sameRow), m_chosen.end());
    std::sort(m_chosen.begin(), m_chosen.end(),
              [](const Chosen &a, const Chosen &b) { return a.order < b.order; });
}

QStringList PlateSelection::referencesOf(const QList<Place> &places) const
{
    QStringList references;
    for (const Place &place : places)
        references += m_tables.at(place.table).reference(place.number);
    return references;
}

// With its dash, whichever form the first of its rows holds: one ID, one
// form in every report.
QString PlateSelection::severalRows(const QString &id, const QStringList &references)
{
    const QString key = keyOf(id);
    quint64 packed = 0;
    const QString shown = packs(key, packed) && ColumnChoice::isIdShaped(key)
                              ? key.left(2) + u'-' + key.mid(2)
                              : id.trimmed();
    return QStringLiteral("%1: stands on several rows: %2")
        .arg(ShownText::of(shown), references.join(u' '));
}

// Only IDs shaped as IDs: a note such as "n/a" on many rows is a bad ID on
// each, which the check of the IDs reports row by row.
void PlateSelection::dropDuplicates()
{
    QHash<QString, int> dropped;
    // The places of an ID on many rows are found and named once, not once a row.
    QHash<QString, QStringList> referencesByKey;
    qsizetype kept = 0;
    for (qsizetype at = 0; at < m_chosen.size(); ++at) {
        const QString id = m_chosen.at(at).id(m_texts);
        const QString key = keyOf(id);
        auto references = referencesByKey.constFind(key);
        if (references == referencesByKey.cend()) {
            const QList<Place> places = m_chosen.at(at).idShaped ? placesOf(key) : QList<Place>();
            if (places.size() < 2) {
                if (kept != at)
                    m_chosen[kept] = std::move(m_chosen[at]);
                ++kept;
                continue;
            }
            references = referencesByKey.insert(key, referencesOf(places));
        }
        if (!m_unmadeOfDuplicate.contains(key) && !dropped.contains(key))
            m_problems += severalRows(id, *references);
        ++dropped[key];
        m_duplicates += Duplicate{m_chosen.at(at), *references};
    }
    m_chosen.resize(kept);
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it)
        m_unmadeOfDuplicate[it.key()] = std::max(m_unmadeOfDuplicate.value(it.key()), it.value());
}

int PlateSelection::unmade() const
{
    return std::accumulate(m_unmadeOfDuplicate.cbegin(), m_unmadeOfDuplicate.cend(), m_notFound);
}
