#pragma once

#include <QByteArray>
#include <QString>

// A paper a printer has, in hundredths of millimetres: one size, or for
// custom sizes every size between the smallest and the largest.
struct Paper
{
    QString name{}; // as the user knows it: A4, Letter, or the PWG name; empty when unnamed
    int minWidth = 0;
    int maxWidth = 0;
    int minLength = 0;
    int maxLength = 0;
    // Its name as the print server sent it ("om_dk-1201_29x90mm"), which a
    // job may ask for; empty for a size the server did not name.
    QByteArray keyword{};

    // Within 1 mm.
    bool fits(int width, int length) const;
    QString shown() const;
};
