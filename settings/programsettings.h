#pragma once

#include <QByteArray>
#include <QSize>

class IniFile;

// The program's own values in the settings file, with their defaults: where
// and how large the main window is, and the two fixed texts of every
// bookplate, kept as the bytes read so that they are written back unchanged.
struct ProgramSettings
{
    qint32 left = 20;
    qint32 top = 20;
    qint32 width = 590;
    qint32 height = 515;
    QByteArray firstLine = "From the library of Quorbin";
    QByteArray prefixSecondLine = "Catalog ID: LMV318-";

    // Every value from the file; a missing key, or an integer that does not
    // read as one, gives its default.
    static ProgramSettings readFrom(const IniFile &file);

    // These settings with a width or height of zero or less, or larger than
    // the desktop, replaced by its default. A window of no size is never
    // shown, and a program whose window never shows can never be closed to
    // store a better one; one larger than the desktop is never seen whole,
    // and a huge one takes seconds and gigabytes to draw.
    ProgramSettings withSizeThatMakesAWindow(const QSize &desktop) const;

    // Writes the six keys in their order, each write rewriting the file. Stops
    // at the first write that fails, leaving the later ones undone; the
    // file's errorString() then says why.
    bool writeTo(IniFile &file) const;

    friend bool operator==(const ProgramSettings &, const ProgramSettings &) = default;
};
