#include "catalogue/columnchoice.h"

#include "catalogue/cellkind.h"
#include "checker/idtokenscanner.h"
#include "checker/showntext.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The word for title, as a whole word or at the end of a compound
// (Buchtitel, Boektitel, Boktitel), in the languages people keep
// catalogues in.
const QStringList titleWords{QStringLiteral("title"),
                             QStringLiteral("titel"),
                             QStringLiteral("tittel"),
                             QStringLiteral("titre"),
                             QStringLiteral("t\u00edtulo"),
                             QStringLiteral("titulo"),
                             QStringLiteral("titolo"),
                             QStringLiteral("tytu\u0142"),
                             QStringLiteral("tytul"),
                             QStringLiteral("n\u00e1zev"),
                             QStringLiteral("nazev"),
                             QStringLiteral("titul"),
                             QStringLiteral("n\u00e1zov"),
                             QStringLiteral("c\u00edm"),
                             QStringLiteral("nimeke"),
                             QStringLiteral("nimike"),
                             QStringLiteral("\u043d\u0430\u0437\u0432\u0430\u043d\u0438\u0435"),
                             QStringLiteral("\u0437\u0430\u0433\u043b\u0430\u0432\u0438\u0435"),
                             QStringLiteral("\u03c4\u03af\u03c4\u03bb\u03bf\u03c2")};
// Before the word for title, these make it a subtitle (Untertitel,
// Ondertitel, Undertitel, Podtytu\u0142, sous-titre): never the title.
const QStringList subtitlePrefixes{
    QStringLiteral("sub"),   QStringLiteral("unter"), QStringLiteral("onder"),
    QStringLiteral("under"), QStringLiteral("pod"),   QStringLiteral("sous"),
    QStringLiteral("sotto"), QStringLiteral("neben"), QStringLiteral("zusatz")};
const QStringList bookWords{
    QStringLiteral("book"),  QStringLiteral("buch"),   QStringLiteral("buches"),
    QStringLiteral("boek"),  QStringLiteral("bok"),    QStringLiteral("boka"),
    QStringLiteral("bog"),   QStringLiteral("bogens"), QStringLiteral("livre"),
    QStringLiteral("libro"), QStringLiteral("livro"),  QStringLiteral("ksi\u0105\u017cki"),
    QStringLiteral("knihy"), QStringLiteral("werk")};
const QStringList seriesWords{
    QStringLiteral("series"),         QStringLiteral("serie"),      QStringLiteral("serien"),
    QStringLiteral("reihe"),          QStringLiteral("reihen"),     QStringLiteral("reeks"),
    QStringLiteral("seria"),          QStringLiteral("s\u00e9rie"), QStringLiteral("collana"),
    QStringLiteral("colecci\u00f3n"), QStringLiteral("\u0159ada"),  QStringLiteral("cyklu")};
// A whole header that names the book, not its title.
const QStringList nameWords{QStringLiteral("name"),   QStringLiteral("work"),
                            QStringLiteral("werk"),   QStringLiteral("naam"),
                            QStringLiteral("navn"),   QStringLiteral("namn"),
                            QStringLiteral("nazwa"),  QStringLiteral("nom"),
                            QStringLiteral("nombre"), QStringLiteral("nome")};

enum TitleRank { Title, BookTitle, OtherTitle, SeriesTitle, Name };

// Japanese and Chinese write words without blanks.
int cjkTitleRank(const QString &header)
{
    static const QStringList series{QStringLiteral("\u53e2\u66f8"), QStringLiteral("\u4e1b\u4e66"),
                                    QStringLiteral("\u30b7\u30ea\u30fc\u30ba"),
                                    QStringLiteral("\u7cfb\u5217")};
    static const QStringList titles{QStringLiteral("\u66f8\u540d"),
                                    QStringLiteral("\u4e66\u540d"),
                                    QStringLiteral("\u984c\u540d"),
                                    QStringLiteral("\u9898\u540d"),
                                    QStringLiteral("\u30bf\u30a4\u30c8\u30eb"),
                                    QStringLiteral("\u6807\u9898"),
                                    QStringLiteral("\u6a19\u984c")};
    if (std::none_of(titles.cbegin(), titles.cend(),
                     [&](const QString &title) { return header.contains(title); }))
        return -1;
    if (header.contains(u'\u526f')) // as in \u526f\u984c, the subtitle
        return -1;
    if (std::any_of(series.cbegin(), series.cend(),
                    [&](const QString &word) { return header.contains(word); }))
        return SeriesTitle;
    return Title;
}

// A part of a header that is the word for title, or ends with it.
int partTitleRank(const QStringList &parts, qsizetype at)
{
    const QString &part = parts.at(at);
    const auto anyOf = [&](const QStringList &words) {
        return std::any_of(parts.cbegin(), parts.cend(),
                           [&](const QString &other) { return words.contains(other); });
    };
    for (const QString &word : titleWords) {
        if (part == word) {
            if (at > 0 && subtitlePrefixes.contains(parts.at(at - 1)))
                return -1;
            if (parts.size() == 1)
                return Title;
            return anyOf(seriesWords) ? SeriesTitle : anyOf(bookWords) ? BookTitle : OtherTitle;
        }
        if (part.size() > word.size() && part.endsWith(word)) {
            const QString prefix = part.chopped(word.size());
            if (subtitlePrefixes.contains(prefix))
                return -1;
            if (seriesWords.contains(prefix) || anyOf(seriesWords))
                return SeriesTitle;
            return bookWords.contains(prefix) ? BookTitle : OtherTitle;
        }
    }
    return -1;
}

} // namespace

bool ColumnChoice::isIdShaped(const QString &text)
{
    const QByteArray bytes = text.trimmed().toUtf8();
    // An ID, with a pasted dash and a few characters that cannot be seen.
    constexpr qsizetype longest = 32;
    if (bytes.isEmpty() || bytes.size() > longest)
        return false;
    bool whole = false;
    IdTokenScanner scanner(
        [&](qint64, QByteArrayView token) { whole = token.size() == bytes.size(); }, longest);
    scanner.feed(bytes);
    scanner.finish();
    return whole;
}

int ColumnChoice::titleRank(const QString &header)
{
    const QString folded = header.normalized(QString::NormalizationForm_C).toCaseFolded();
    if (const int cjk = cjkTitleRank(folded); cjk >= 0)
        return cjk;
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
    const QStringList parts = folded.split(nonLetters, Qt::SkipEmptyParts);
    int best = -1;
    for (qsizetype at = 0; at < parts.size(); ++at) {
        const int rank = partTitleRank(parts, at);
        if (rank >= 0 && (best < 0 || rank < best))
            best = rank;
    }
    if (best < 0 && parts.size() == 1 && nameWords.contains(parts.first()))
        return Name;
    return best;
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

// Each cell of a row weighed against its column: a word above dates,
// numbers or IDs is a header's, a date above dates a book's. An ID cell
// that holds no usable ID (empty, "TBD", "?") weighs nothing either way.
ColumnChoice::Look ColumnChoice::lookOf(const ColumnSurvey &survey, int idColumn,
                                        const CatalogueRow &row)
{
    int header = 0;
    int book = 0;
    for (int column = 0; column < row.cells.size(); ++column) {
        const QString &text = row.cells.at(column);
        const CellKind::Kind kind = CellKind::of(text);
        if (kind == CellKind::Empty)
            continue;
        const CellKind::Kind below = column == idColumn ? CellKind::Id : survey.kindOf(column);
        const bool words = kind == CellKind::Words || kind == CellKind::WordsAndFigures;
        switch (below) {
        case CellKind::Id:
            if (CellKind::isPlaceholder(text))
                break;
            if (kind == CellKind::Id || CellKind::isIdLike(text) || !words)
                ++book;
            else
                ++header;
            break;
        case CellKind::Date:
        case CellKind::Number:
        case CellKind::Figures:
            if (words)
                ++header;
            else if (kind != CellKind::Signs)
                ++book;
            break;
        case CellKind::WordsAndFigures:
            if (kind == CellKind::Words)
                ++header;
            else if (kind == CellKind::WordsAndFigures)
                ++book;
            break;
        case CellKind::Words:
            if (titleRank(text) >= 0 && titleRank(text) < Name)
                ++header;
            break;
        default:
            break;
        }
    }
    if (header > book)
        return Look::Header;
    return book > 0 ? Look::Book : Look::Neither;
}

// The nearest row above the first ID that reads as a header; else the
// nearest that does not look like a book, as people lay a catalogue out
// under a title and blank rows.
int ColumnChoice::headerRowOf(const ColumnSurvey &survey, int idColumn)
{
    const int firstId = survey.firstIdRow(idColumn);
    if (firstId < 0)
        return !survey.firstRow() || isIdShaped(survey.firstRow()->cell(idColumn)) ? -1 : 0;
    const QList<CatalogueRow> rows = survey.rowsAbove(idColumn);
    QList<Look> looks;
    for (const CatalogueRow &row : rows) {
        const bool filled =
            std::any_of(row.cells.cbegin(), row.cells.cend(),
                        [](const QString &cell) { return !cell.trimmed().isEmpty(); });
        looks += filled ? lookOf(survey, idColumn, row) : Look::Blank;
    }
    for (const Look wanted : {Look::Header, Look::Neither}) {
        const qsizetype row = looks.lastIndexOf(wanted);
        if (row >= 0)
            return int(row);
    }
    return -1;
}

// The column the header calls title most plainly, leftmost of equals, of
// those that mostly hold text; -1 for none.
int ColumnChoice::headedTitle(const ColumnSurvey &survey, const QStringList &header)
{
    int best = -1;
    int bestRank = -1;
    for (int column = 0; column < header.size(); ++column) {
        const int rank = titleRank(header.at(column));
        if (rank < 0 || !survey.holdsText(column))
            continue;
        if (best < 0 || rank < bestRank) {
            best = column;
            bestRank = rank;
        }
    }
    return best;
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

QString ColumnChoice::described() const
{
    const auto column = [](int index, const QString &header) {
        const QString name = CatalogueTable::columnName(index);
        return header.isEmpty() ? name
                                : QStringLiteral("%1 (\"%2\")").arg(name, ShownText::of(header));
    };
    const QString titles = titleColumn < 0
                               ? QStringLiteral("no column of titles, so no title line")
                               : QStringLiteral("titles in ") + column(titleColumn, titleHeader);
    return QStringLiteral("IDs in %1, %2").arg(column(idColumn, idHeader), titles);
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
    choice.firstIdRow = survey.firstIdRow(choice.idColumn);
    choice.headerRow = headerRowOf(survey, choice.idColumn);
    const QList<CatalogueRow> above = survey.rowsAbove(choice.idColumn);
    const std::optional<CatalogueRow> header = choice.headerRow < 0 ? std::nullopt
                                               : choice.headerRow < above.size()
                                                   ? std::optional(above.at(choice.headerRow))
                                                   : survey.firstRow();
    choice.headerNumber = header ? header->number : 0;
    choice.idHeader = header ? header->cell(choice.idColumn).trimmed() : QString();
    if (!titleName.isEmpty()) {
        choice.titleColumn = named(survey, titleName);
        if (choice.titleColumn < 0) {
            error = where + QStringLiteral(": no column '%1' for the titles").arg(titleName);
            return Outcome::Misnamed;
        }
    } else {
        choice.titleColumn = header ? headedTitle(survey, header->cells) : -1;
        const int right = choice.idColumn + 1;
        if (choice.titleColumn < 0 && survey.filledCells(right) > 0 && survey.holdsText(right))
            choice.titleColumn = right;
    }
    choice.titleHeader = header ? header->cell(choice.titleColumn).trimmed() : QString();
    return Outcome::Chosen;
}
