#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/columnsurvey.h"

#include <QString>

// Which columns of a table hold the IDs and the titles, and which row is
// its header.
struct ColumnChoice
{
    int idColumn = -1;
    int titleColumn = -1;
    int headerRow = -1;   // index of the header row; it and the rows above hold no book
    int headerNumber = 0; // the header row's number, as places give it
    // The index of the first row whose ID cell is shaped like an ID; the
    // rows with text between the header and it are books whose ID is not
    // yet given, or mistyped. -1 without such a row.
    int firstIdRow = -1;
    // The header's texts over the two columns, trimmed; empty without one.
    QString idHeader;
    QString titleHeader;

    // An ID column named by header text or column letter, or else the column
    // whose cells are mostly ID-shaped. The header is the nearest row above
    // the first ID-shaped ID cell that reads as one: words above columns of
    // another kind (IDs, dates, numbers), or the word for title; a row that
    // looks like the rows below it (a date above dates, a near-ID or an ID
    // above IDs) is a book, whatever its ID cell holds: empty, "TBD", "?", a
    // half-typed ID. Without such a row, the nearest with no look of a book;
    // title and blank rows above the header are passed over. Without any
    // ID-shaped cell, the first row is the header when its ID cell is not
    // ID-shaped. A title column named the same way, or else the one the
    // header calls title, in any language people keep catalogues in (a
    // book's title before any other, a series' last; never a subtitle), or
    // else the one right of the IDs; in each case only a column that mostly
    // holds text, not dates, numbers or prices; or none (-1).
    // Unreadable, with error set, when the table holds no rows beyond a
    // header or no ID column is found; Misnamed when a name is neither a
    // header nor the letter of a column that holds text in some row.
    enum class Outcome { Chosen, Unreadable, Misnamed };
    static Outcome choose(const CatalogueTable &table, const QString &idName,
                          const QString &titleName, ColumnChoice &choice, QString &error);
    // The same from a survey of the rows of table, which names it. The
    // header is the survey's only when it holds the rows above the first ID
    // of the column chosen; else they are to be gathered, and the choice
    // made again.
    static Outcome choose(const CatalogueTable &table, const ColumnSurvey &survey,
                          const QString &idName, const QString &titleName, ColumnChoice &choice,
                          QString &error);

    // Whether text, blanks around it aside, is one word shaped like an ID.
    static bool isIdShaped(const QString &text);
    // Nothing but blanks, or a header alone: the "no rows" of choose().
    static bool holdsNoRows(const ColumnSurvey &survey);
    // How much a header text says "title": 0 for the title itself, then a
    // book's title, another title, a series' title, a name; -1 for none, a
    // subtitle among them.
    static int titleRank(const QString &header);
    // "IDs in D (\"Book ID\"), titles in B (\"Title\")", as the summary of
    // a run says it, the texts shown as ShownText shows text.
    QString described() const;

private:
    enum class Look { Header, Book, Neither, Blank };
    static Look lookOf(const ColumnSurvey &survey, int idColumn, const CatalogueRow &row);
    static int headerRowOf(const ColumnSurvey &survey, int idColumn);
    static int headedTitle(const ColumnSurvey &survey, const QStringList &header);
    static int named(const ColumnSurvey &survey, const QString &name);
    static int mostlyIds(const ColumnSurvey &survey);
};
