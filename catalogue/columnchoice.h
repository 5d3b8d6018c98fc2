#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/columnsurvey.h"

#include <QString>

// Which columns of a table hold the IDs and the titles, and whether its
// first row is a header.
struct ColumnChoice
{
    int idColumn = -1;
    int titleColumn = -1;
    int headerRow = -1;   // index of the header row; it and the rows above hold no book
    int headerNumber = 0; // the header row's number, as places give it

    // An ID column named by header text or column letter, or else the column
    // whose cells are mostly ID-shaped; a title column named the same way,
    // or else the one headed "Title" (any case) or holding the word for
    // title, or else the one right of the IDs when it holds text, or none
    // (-1). The header is the nearest row with text above the first row
    // whose ID cell is ID-shaped; title and blank rows above it are passed
    // over; a row whose ID cell is one character off a valid ID is no
    // header but a book, to be reported. Without any ID-shaped cell, the first row is the header
    // when its ID cell is not ID-shaped. Unreadable, with error set, when the table holds no rows
    // beyond a header or no ID column is found; Misnamed when a name is neither a header nor the
    // letter of a column that holds text in some row.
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

private:
    static bool isOneEditFromId(const QString &text);
    static int headerRowOf(const ColumnSurvey &survey, int idColumn);
    static int headedTitle(const QStringList &header);
    static int named(const ColumnSurvey &survey, const QString &name);
    static int mostlyIds(const ColumnSurvey &survey);
};
