#include "settings/programsettings.h"

#include "settings/inifile.h"

namespace {

const QByteArray windowSection = QByteArrayLiteral("WindowPosnEtc");
const QByteArray bookplateSection = QByteArrayLiteral("BookPlate");

} // namespace

ProgramSettings ProgramSettings::readFrom(const IniFile &file)
{
    const ProgramSettings defaults;
    ProgramSettings read;
    read.left = file.readInteger(windowSection, "Left", defaults.left);
    read.top = file.readInteger(windowSection, "Top", defaults.top);
    read.width = file.readInteger(windowSection, "Width", defaults.width);
    read.height = file.readInteger(windowSection, "Height", defaults.height);
    read.firstLine = file.readText(bookplateSection, "FirstLine", defaults.firstLine);
    read.prefixSecondLine =
        file.readText(bookplateSection, "PrefixSecondLine", defaults.prefixSecondLine);
    return read;
}

ProgramSettings ProgramSettings::withSizeThatMakesAWindow(const QSize &desktop) const
{
    const ProgramSettings defaults;
    ProgramSettings usable = *this;
    if (usable.width <= 0 || usable.width > desktop.width())
        usable.width = defaults.width;
    if (usable.height <= 0 || usable.height > desktop.height())
        usable.height = defaults.height;
    return usable;
}

bool ProgramSettings::writeTo(IniFile &file) const
{
    return file.writeInteger(windowSection, "Left", left) &&
           file.writeInteger(windowSection, "Top", top) &&
           file.writeInteger(windowSection, "Width", width) &&
           file.writeInteger(windowSection, "Height", height) &&
           file.writeText(bookplateSection, "FirstLine", firstLine) &&
           file.writeText(bookplateSection, "PrefixSecondLine", prefixSecondLine);
}
