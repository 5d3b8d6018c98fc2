#pragma once

#include "settings/programsettings.h"

#include <QString>

#include <optional>

// The owner line and the prefix plates are made with, from the settings
// file found exactly as the window finds it; never created or written.
struct PlateSettings
{
    QString path; // empty when there is no settings file, so the defaults
    ProgramSettings values;

    bool fromFile() const { return !path.isEmpty(); }
    // Nothing, with error set, when the file is there but cannot be read.
    static std::optional<PlateSettings> read(QString &error);
    // The same from the settings file in folder.
    static std::optional<PlateSettings> readFrom(const QString &folder, QString &error);
};
