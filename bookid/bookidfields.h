#pragma once

#include "bookid/bookid.h"

// The values of a valid book ID, as numbers, and the rule that takes its
// check character from them.
struct BookIdFields
{
    quint8 century = 15; // hundreds part of the year, 15 to 24
    quint8 year = 0;     // last two digits of the year, 0 to 99
    quint8 month = 0;    // 0 (January) to 11 (December)
    quint8 day = 1;      // 1 to 39
    quint8 serial = 0;   // 0 (a) to 25 (z)

    // The values of inputs that are already checked.
    static BookIdFields of(const BookIdInputs &inputs);
    BookIdInputs inputs() const;

    // The check digits (century index, year, month index, day and serial
    // position, each but the first two digits) read as one number, at most
    // 999113925.
    constexpr quint32 checkNumber() const
    {
        return quint32(century - 15) * 100000000u + quint32(year) * 1000000u +
               quint32(month) * 10000u + quint32(day) * 100u + quint32(serial);
    }
    // Where the check character stands in the check alphabet, counted from 0
    // within its first alphabetLength characters: the check number modulo
    // alphabetLength.
    constexpr quint32 checkPosition(quint32 alphabetLength) const
    {
        return checkNumber() % alphabetLength;
    }

    friend bool operator==(const BookIdFields &, const BookIdFields &) = default;
};
