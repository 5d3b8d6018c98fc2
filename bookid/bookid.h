#pragma once

#include <QString>

// The letters a check character is taken from: no l, o, I, L or O, which are
// too easily misread on a handwritten or printed bookplate.
inline const QString checkAlphabet =
    QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ");

// The five values a book ID is made of, all already checked.
struct BookIdInputs
{
    quint8 century = 0; // hundreds part of the year, 15 to 24
    QString year;       // exactly two decimal digits
    quint8 month = 0;   // 0 (January) to 11 (December)
    quint8 day = 0;     // 1 to 39
    QString serial;     // exactly one letter a to z
};

// One composed book ID with the check character that stands in front of it.
struct BookId
{
    QString idString;       // 8 characters, e.g. "f-12101a"
    QString checkDigits;    // 9 decimal digits the check character is computed from
    QString checkCharacter; // one character of the check alphabet

    QString displayed() const { return checkCharacter + idString; }
    // What goes to the clipboard: the displayed ID without its dash.
    QString clipboardText() const { return checkCharacter + idString.left(1) + idString.mid(2); }
};

// Composes the ID of valid inputs. Its check character is the one at the
// check position (BookIdFields::checkPosition) among the first
// alphabetLength characters of alphabet.
BookId composeBookId(const BookIdInputs &inputs, const QString &alphabet, quint8 alphabetLength);
