#pragma once

#include <QByteArray>
#include <QSize>

class IniFile;

// The program's own values in the settings file: where and how large the
// main window is, and the two fixed texts of every bookplate, kept as the
// bytes read so that they are written back unchanged. Their keys, sections,
// defaults and order of writing stand in settingsKeys
// (settings/settingskeys.h).
struct ProgramSettings
{
    // Every value at its default.
    ProgramSettings();

    qint32 left = 0;
    qint32 top = 0;
    qint32 width = 0;
    qint32 height = 0;
    QByteArray firstLine;
    QByteArray prefixSecondLine;

    // Every value from the file; a missing key, or an integer that does not
    // read as one, gives its default.
    static ProgramSettings readFrom(const IniFile &file);

    // These settings with a width or height of zero or less, or larger than
    // the desktop, replaced by its default. A window of no size is never
    // shown, and a program whose window never shows can never be closed to
    // store a better one; one larger than the desktop is never seen whole,
    // and a huge one takes seconds and gigabytes to draw.
    ProgramSettings withSizeThatMakesAWindow(const QSize &desktop) const;

    // Writes every key in its order, each write rewriting the file. Stops at
    // the first write that fails, leaving the later ones undone; the file's
    // errorString() then says why.
    bool writeTo(IniFile &file) const;

    friend bool operator==(const ProgramSettings &, const ProgramSettings &) = default;
};
