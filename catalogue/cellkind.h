#pragma once

#include <QString>
#include <QStringView>

// What a cell holds, told by its shape alone, so that the kind of each
// column is known as the rows pass: IDs, dates, numbers (years, prices and
// amounts too), other figures (an ISBN, a phone number), words, words with
// figures (a shelf mark, a date with its month's name), or signs alone.
class CellKind
{
public:
    enum Kind { Empty, Id, Date, Number, Figures, Words, WordsAndFigures, Signs, Count };

    static Kind of(QStringView text);
    // An ID not yet given: "TBD", "?", "n/a", "-" and their kind.
    static bool isPlaceholder(QStringView text);
    // The start of an ID, or one mistyped, as it is typed in: one word of
    // letters, digits and dashes, with a digit, no longer than an ID and a
    // little.
    static bool isIdLike(QStringView text);
    // Text people write, not a date, a number or a price.
    static bool isText(Kind kind) { return kind >= Figures && kind != Signs; }

private:
    static bool isDate(QStringView text);
    static bool isNumber(QStringView text);
};
