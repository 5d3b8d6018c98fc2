#include "catalogue/columnchoice.h"

#include "checker/bookidchecker.h"
#include "checker/idtokenscanner.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

bool ColumnChoice::isIdShaped(const QString &text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty() || bytes.size() > 16)
        return false;
    bool whole = false;
    IdTokenScanner scanner(
        [&](qint64, QByteArrayView token) { whole = token.size() == bytes.size(); });
    scanner.feed(bytes);
    scanner.finish();
    return whole;
}

// A header text first, compared without case, in the rows above the first
// that holds an ID; then a column letter.
int ColumnChoice::named(const ColumnSurvey &survey, const QString &name)
{
    for (const CatalogueRow &row : survey.rowsAboveIds()) {
        for (int column = 0; column < row.cells.size(); ++column) {
            if (row.cells.at(column).trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                return column;
        }
    }
    const int column = CatalogueTable::columnOfName(name.trimmed());
    return survey.filledCells(column) > 0 ? column : -1;
}

// The row of words just above the first row of IDs, as people lay a
// catalogue out under a title and blank rows.
int ColumnChoice::headerRowOf(const ColumnSurvey &survey, int idColumn)
{
    const int firstId = survey.firstIdRow(idColumn);
    if (firstId < 0)
        return !survey.firstRow() || isIdShaped(survey.firstRow()->cell(idColumn)) ? -1 : 0;
    const QList<CatalogueRow> rows = survey.rowsAbove(idColumn);
    for (int row = int(rows.size()) - 1; row >= 0; --row) {
        const QStringList &cells = rows.at(row).cells;
        const bool filled = std::any_of(cells.cbegin(), cells.cend(), [](const QString &cell) {
            return !cell.trimmed().isEmpty();
        });
        // A mistyped ID is a book to report, not a header to pass over.
        if (filled && !isOneEditFromId(rows.at(row).cell(idColumn)))
            return row;
    }
    return -1;
}

// A valid ID with one character more or one less, as a slip of the hand
// leaves it; the ID-shaped ones are told by their shape.
bool ColumnChoice::isOneEditFromId(const QString &text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.size() < 7 || bytes.size() > 10)
        return false;
    const BookIdChecker checker;
    const QByteArray alphabet("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-");
    for (qsizetype at = 0; at <= bytes.size(); ++at) {
        for (const char c : alphabet) {
            if (checker.goodFields(QByteArray(bytes).insert(at, c)))
                return true;
        }
        if (at < bytes.size() && checker.goodFields(QByteArray(bytes).remove(at, 1)))
            return true;
    }
    return false;
}

// The column headed "Title" (any case), else the leftmost whose header holds
// the word for title of a language people keep catalogues in, as a whole
// word: "Book title" is one, "Subtitle" is not; -1 for none.
int ColumnChoice::headedTitle(const QStringList &header)
{
    for (int column = 0; column < header.size(); ++column) {
        if (header.at(column).trimmed().compare(u"Title", Qt::CaseInsensitive) == 0)
            return column;
    }
    static const QStringList words{QStringLiteral("title"), QStringLiteral("titel"),
                                   QStringLiteral("titre"), QStringLiteral("t\u00edtulo"),
                                   QStringLiteral("titolo")};
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
    for (int column = 0; column < header.size(); ++column) {
        const QStringList parts = header.at(column)
                                      .normalized(QString::NormalizationForm_C)
                                      .toCaseFolded()
                                      .split(nonLetters, Qt::SkipEmptyParts);
        if (std::any_of(parts.cbegin(), parts.cend(),
                        [](const QString &part) { return words.contains(part); }))
            return column;
    }
    return -1;
}

// The column with the most ID-shaped cells, if they are more than half of
// its cells with text; a few mistyped IDs still leave it found.
int ColumnChoice::mostlyIds(const ColumnSurvey &survey)
{
    const QMap<int, int> &shaped = survey.idShapedCells();
    const QMap<int, int> &filled = survey.filledCellsByColumn();
    int best = -1;
    for (auto it = shaped.cbegin(); it != shaped.cend(); ++it) {
        if (best < 0 || it.value() > shaped.value(best))
            best = it.key();
    }
    if (best >= 0 && 2 * shaped.value(best) <= filled.value(best) - 1)
        return -1; // a header cell aside, not mostly IDs
    return best;
}

// Nothing but blanks, or one row of them that holds no ID: a header alone.
bool ColumnChoice::holdsNoRows(const ColumnSurvey &survey)
{
    if (survey.filledRows() != 1)
        return survey.filledRows() == 0;
    const QStringList cells = survey.firstFilledRow()->cells;
    return std::none_of(cells.cbegin(), cells.cend(), isIdShaped);
}

// The rows are passed twice only when the header lies above rows that the
// first pass did not hold.
ColumnChoice::Outcome ColumnChoice::choose(const CatalogueTable &table, const QString &idName,
                                           const QString &titleName, ColumnChoice &choice,
                                           QString &error)
{
    ColumnSurvey survey = ColumnSurvey::of(table.rows);
    const Outcome outcome = choose(table, survey, idName, titleName, choice, error);
    if (outcome != Outcome::Chosen || survey.holdsRowsAbove(choice.idColumn))
        return outcome;
    survey.gatherRowsAbove(choice.idColumn);
    for (const CatalogueRow &row : table.rows)
        survey.add(row);
    return choose(table, survey, idName, titleName, choice, error);
}

ColumnChoice::Outcome ColumnChoice::choose(const CatalogueTable &table, const ColumnSurvey &survey,
                                           const QString &idName, const QString &titleName,
                                           ColumnChoice &choice, QString &error)
{
    const QString where = table.isSpreadsheet() ? table.file + u':' + table.sheet : table.file;
    if (holdsNoRows(survey)) {
        error = where + QStringLiteral(": no rows");
        return Outcome::Unreadable;
    }
    choice.idColumn = idName.isEmpty() ? mostlyIds(survey) : named(survey, idName);
    if (choice.idColumn < 0 && idName.isEmpty()) {
        error = where + QStringLiteral(": no column of IDs found");
        return Outcome::Unreadable;
    }
    if (choice.idColumn < 0) {
        error = where + QStringLiteral(": no column '%1' for the IDs").arg(idName);
        return Outcome::Misnamed;
    }
    choice.headerRow = headerRowOf(survey, choice.idColumn);
    const QList<CatalogueRow> above = survey.rowsAbove(choice.idColumn);
    const std::optional<CatalogueRow> header = choice.headerRow < 0 ? std::nullopt
                                               : choice.headerRow < above.size()
                                                   ? std::optional(above.at(choice.headerRow))
                                                   : survey.firstRow();
    choice.headerNumber = header ? header->number : 0;
    if (!titleName.isEmpty()) {
        choice.titleColumn = named(survey, titleName);
        if (choice.titleColumn < 0) {
            error = where + QStringLiteral(": no column '%1' for the titles").arg(titleName);
            return Outcome::Misnamed;
        }
        return Outcome::Chosen;
    }
    choice.titleColumn = header ? headedTitle(header->cells) : -1;
    if (choice.titleColumn < 0 && survey.filledCells(choice.idColumn + 1) > 0)
        choice.titleColumn = choice.idColumn + 1;
    return Outcome::Chosen;
}
