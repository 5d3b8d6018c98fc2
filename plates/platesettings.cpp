/*
 * Loads the owner line and prefix for plates: a folder without a settings file gives the defaults
 * and an empty path, and a file that does not open gives an error.
 */
#include "plates/platesettings.h"

#include "settings/inifile.h"
#include "settings/settingsfolder.h"

#include <QFile>

std::optional<PlateSettings> PlateSettings::read(QString &error)
{
    return readFrom(SettingsFolder::ofThisProgram(), error);
}

std::optional<PlateSettings> PlateSettings::readFrom(const QString &folder, QString &error)
{
    const QString path = SettingsFolder::fileIn(folder);
    if (!QFile::exists(path))
        return PlateSettings{};
    IniFile file;
    if (!file.open(path)) {
        error = file.errorString();
        return std::nullopt;
    }
    return PlateSettings{path, ProgramSettings::readFrom(file)};
}
