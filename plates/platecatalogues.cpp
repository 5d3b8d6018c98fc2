/*
 * Surveys the rows of each catalogue, chooses columns sheet by sheet, and later reads the files
 * again to hand their rows to a PlateSelection. The order is nameColumns() and nameHeader(),
 * read() for each file, finish() once, then offerRows(). Rows are not carried from one pass to the
 * next; what ties the passes together is a sheet's position in its file, counted alike each time.
 * So File::tableAt has an entry for every candidate, even one passed over.
 */
#include "plates/platecatalogues.h"

#include "checker/showntext.h"
#include "plates/plateselection.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <sys/stat.h>
#include <utility>

PlateCatalogues::PlateCatalogues(const QString &idColumn, const QString &titleColumn)
    : m_idColumn(idColumn), m_titleColumn(titleColumn)
{}

// The same device and inode is the same file.
std::optional<QString> PlateCatalogues::namedTwice(const QStringList &paths)
{
    QHash<std::pair<dev_t, ino_t>, QString> named;
    for (const QString &path : paths) {
        struct stat file
        {
        };
        // A name that cannot be looked up is left for read() to open or refuse.
        if (::stat(QFile::encodeName(path).constData(), &file) != 0)
            continue;
        const std::pair<dev_t, ino_t> key(file.st_dev, file.st_ino);
        if (const auto before = named.constFind(key); before != named.cend()) {
            if (*before == path)
                return QStringLiteral("%1 is named twice; name it once").arg(ShownText::of(path));
            return QStringLiteral("%1 and %2 are the same file; name it once")
                .arg(ShownText::of(*before), ShownText::of(path));
        }
        named.insert(key, path);
    }
    return std::nullopt;
}

void PlateCatalogues::nameColumns(const QString &table, const QString &idColumn,
                                  const QString &titleColumn)
{
    m_columnsOf.insert(table, {idColumn, titleColumn});
}

void PlateCatalogues::setProgress(const ReadProgress &progress)
{
    m_progress = progress;
    for (File &file : m_files)
        file.reader.setProgress(progress);
}

void PlateCatalogues::nameHeader(const QString &table, int number)
{
    m_headerOf.insert(table, number);
}

bool PlateCatalogues::failed(const QString &name, const CatalogueReader &reader)
{
    m_error = name + QStringLiteral(": ") + reader.error();
    return false;
}

bool PlateCatalogues::read(const QString &path)
{
    const int file = int(m_files.size());
    m_warnings.clear();
    m_files.emplace_back();
    // The reference holds only until the next emplace_back(), which may move the files. The reader
    // itself stays in m_files, as offerRows() reads with it again.
    CatalogueReader &reader = m_files.back().reader;
    reader.setProgress(m_progress);
    QList<Candidate> read;
    const auto survey = [&](const QString &sheet, const CatalogueRow &row) {
        // A change of sheet name starts a new candidate, so the rows of one sheet must come
        // together: rows of Books, Books, Notes give two candidates. A sheet without rows gives
        // none here.
        if (read.isEmpty() || read.last().table.table.sheet != sheet)
            read += Candidate{
                PlateTable{CatalogueTable{reader.name(), sheet, {}}, {}, {}, {}, {}}, {}, {}, file};
        read.last().survey.add(row);
    };
    if (!reader.open(path) || !reader.readRows(survey))
        return failed(CatalogueReader::nameOf(path), reader);
    m_warnings = reader.warnings();
    // A workbook whose sheets are all empty gives no table: it holds no rows.
    if (read.isEmpty())
        read += Candidate{
            PlateTable{CatalogueTable{reader.name(), {}, {}}, {}, {}, {}, {}}, {}, {}, file};
    if (!chooseColumns(reader, read))
        return false;
    // Added only when the whole file went well, so a failed read leaves no candidates behind.
    m_candidates += read;
    return true;
}

// The tables of one file: a header below rows that the first pass did not
// keep is found in a second.
bool PlateCatalogues::chooseColumns(CatalogueReader &reader, QList<Candidate> &read)
{
    QList<bool> gathers;
    const auto namesOf = [this](const PlateTable &table) {
        // A table's own pair replaces both common names at once; an empty name in it does not fall
        // back to the common one.
        return m_columnsOf.value(table.name(), {m_idColumn, m_titleColumn});
    };
    for (Candidate &candidate : read) {
        QString error;
        PlateTable &table = candidate.table;
        const auto [idName, titleName] = namesOf(table);
        const ColumnChoice::Outcome outcome = ColumnChoice::choose(
            table.table, candidate.survey, idName, titleName, table.columns, error);
        if (outcome != ColumnChoice::Outcome::Chosen)
            candidate.passedOver =
                PassedOver{outcome, error, ColumnChoice::holdsNoRows(candidate.survey)};
        // One flag for each candidate, at the same index as in read, so that the second pass can
        // look it up by position. A candidate passed over needs no rows above its IDs.
        gathers +=
            !candidate.passedOver && !candidate.survey.holdsRowsAbove(table.columns.idColumn);
        if (gathers.last())
            candidate.survey.gatherRowsAbove(table.columns.idColumn);
    }
    // When no survey lacks its rows above, the file is not read a second time.
    if (!gathers.contains(true)) {
        for (Candidate &candidate : read)
            noteColumns(candidate);
        return true;
    }
    qsizetype position = -1;
    QString sheet;
    const auto gather = [&](const QString &rowSheet, const CatalogueRow &row) {
        // Counts sheets by the same rule as read(), so position is the index of the candidate:
        // with sheets Books and Notes, the rows of Notes come at 1.
        if (position < 0 || rowSheet != sheet)
            sheet = rowSheet, ++position;
        if (gathers.value(position))
            read[position].survey.add(row);
    };
    if (!reader.readRows(gather))
        return failed(reader.name(), reader);
    for (qsizetype i = 0; i < read.size(); ++i) {
        QString error;
        PlateTable &table = read[i].table;
        if (gathers.at(i)) {
            const auto [idName, titleName] = namesOf(table);
            // Chosen anew, now that the survey has been given the rows above the IDs; the columns
            // of the first pass are overwritten.
            ColumnChoice::choose(table.table, read[i].survey, idName, titleName, table.columns,
                                 error);
        }
        noteColumns(read[i]);
    }
    return true;
}

// What a window shows of the table's columns, and the header the user
// named in place of the one found.
void PlateCatalogues::noteColumns(Candidate &candidate) const
{
    constexpr qsizetype mostRowsAbove = 20;
    PlateTable &table = candidate.table;
    table.filledColumns = candidate.survey.filledCellsByColumn().keys();
    if (candidate.passedOver || !candidate.survey.holdsRowsAbove(table.columns.idColumn))
        return;
    const QList<CatalogueRow> above = candidate.survey.rowsAbove(table.columns.idColumn);
    // Only the rows to show are cut to 20; a named header is looked for in all the rows above.
    table.rowsAbove = above.mid(0, mostRowsAbove);
    if (const auto named = m_headerOf.constFind(table.name()); named != m_headerOf.cend()) {
        // Starts from no header, so 0, or a number that none of these rows has, leaves the table
        // without one. headerRow is an index and headerNumber the row's own number: with rows 1, 2
        // and 3 above, naming 3 gives 2 and 3.
        table.columns.headerRow = -1;
        table.columns.headerNumber = 0;
        for (qsizetype i = 0; i < above.size(); ++i) {
            if (above.at(i).number == *named) {
                table.columns.headerRow = int(i);
                table.columns.headerNumber = *named;
            }
        }
    }
    const int header = table.columns.headerRow;
    if (header >= 0 && header < above.size())
        table.header = above.at(header).cells;
}

// A column named by its letter is named on every sheet, and on a sheet of
// notes it holds text but no ID; while another sheet holds IDs there, that
// one is passed over. Where none does, each row is reported as a bad ID.
void PlateCatalogues::passOverColumnsWithoutIds(QList<Candidate> &candidates)
{
    const auto holdsIds = [](const Candidate &candidate) {
        return !candidate.passedOver &&
               candidate.survey.firstIdRow(candidate.table.columns.idColumn) >= 0;
    };
    // The candidates of all files are judged together, so IDs in one catalogue can cause a sheet
    // of another to be passed over.
    if (std::none_of(candidates.cbegin(), candidates.cend(), holdsIds))
        return;
    for (Candidate &candidate : candidates) {
        // A candidate passed over earlier keeps its first reason.
        if (candidate.passedOver || holdsIds(candidate))
            continue;
        candidate.passedOver =
            PassedOver{ColumnChoice::Outcome::Unreadable,
                       QStringLiteral("%1: no ID in column %2")
                           .arg(candidate.table.name(),
                                CatalogueTable::columnName(candidate.table.columns.idColumn)),
                       false};
    }
}

void PlateCatalogues::finish()
{
    passOverColumnsWithoutIds(m_candidates);
    for (const Candidate &candidate : std::as_const(m_candidates)) {
        File &file = m_files.at(candidate.file);
        if (candidate.passedOver) {
            m_passedOver += *candidate.passedOver;
            // Holds the sheet's place, so that the later ones keep their positions: Notes passed
            // over before Books gives nullopt, then 0.
            file.tableAt += std::nullopt;
            continue;
        }
        // The size before the append is the index the table is about to get.
        file.tableAt += int(m_tables.size());
        m_tables += candidate.table;
    }
    // Frees the surveys, and lets a second finish() add nothing.
    m_candidates.clear();
}

bool PlateCatalogues::offerRows(PlateSelection &selection)
{
    for (File &file : m_files) {
        const QList<std::optional<int>> &tables = file.tableAt;
        qsizetype position = -1;
        QString sheet;
        const auto offer = [&](const QString &rowSheet, const CatalogueRow &row) {
            if (position < 0 || rowSheet != sheet)
                sheet = rowSheet, ++position;
            // value() gives no table for a position beyond the list as well as for a sheet passed
            // over, and the row is skipped.
            if (const std::optional<int> table = tables.value(position))
                selection.offer(*table, row);
        };
        // Rows offered before a failure are not taken back, from this file or those before it.
        if (!file.reader.readRows(offer))
            return failed(file.reader.name(), file.reader);
    }
    return true;
}
