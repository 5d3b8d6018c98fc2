#pragma once

#include "settings/programsettings.h"

#include <QString>

// The owner line and the prefix of every plate, read from RV61's settings
// file as rv61-plates reads them: found as RV61 finds it, and never created
// or written. RV61 has no editor for them either: they change only when the
// file is edited while RV61 is not running.
struct BookplateTexts
{
    QString path;  // of the file read; empty when there is none
    QString error; // why the file could not be read; empty when it could
    ProgramSettings settings;

    static BookplateTexts readFrom(const QString &folder);

    QString ownerLine() const;
    QString prefix() const;
    // Whether the owner line is RV61's placeholder rather than the user's.
    bool placeholderOwner() const;
};
