#include "plates/platesettings.h"

#include "settings/inifile.h"
#include "settings/settingsfolder.h"

#include <QFile>

std::optional<PlateSettings> PlateSettings::read(QString &error)
{
    const QString path = SettingsFolder::fileIn(SettingsFolder::ofThisProgram());
    if (!QFile::exists(path))
        return PlateSettings{};
    IniFile file;
    if (!file.open(path)) {
        error = file.errorString();
        return std::nullopt;
    }
    return PlateSettings{path, ProgramSettings::readFrom(file)};
}
