#pragma once

#include <QString>

// A paper a printer has, in hundredths of millimetres: one size, or for
// custom sizes every size between the smallest and the largest.
struct Paper
{
    QString name; // as the user knows it: A4, Letter, or the PWG name; empty when unnamed
    int minWidth = 0;
    int maxWidth = 0;
    int minLength = 0;
    int maxLength = 0;

    // Within 1 mm.
    bool fits(int width, int length) const;
    QString shown() const;
};
