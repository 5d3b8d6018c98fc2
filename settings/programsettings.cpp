/*
 * Moves values between the struct and the settings file by walking one table, settingsKeys. Each
 * entry pairs a section and key with a pointer to the member it fills and a default, as an integer
 * or a text. Defaults, reading and writing share that table, so they cover the same keys.
 */
#include "settings/programsettings.h"

#include "settings/inifile.h"
#include "settings/settingskeys.h"

#include <variant>

ProgramSettings::ProgramSettings()
{
    for (const SettingsKey &key : settingsKeys) {
        if (const auto *integer = std::get_if<IntegerSetting>(&key.value)) {
            this->*integer->member = integer->defaultValue;
        } else {
            const auto &text = std::get<TextSetting>(key.value);
            this->*text.member = text.defaultValue;
        }
    }
}

ProgramSettings ProgramSettings::readFrom(const IniFile &file)
{
    ProgramSettings read;
    for (const SettingsKey &key : settingsKeys) {
        if (const auto *integer = std::get_if<IntegerSetting>(&key.value)) {
            read.*integer->member = file.readInteger(key.section, key.name, integer->defaultValue);
        } else {
            // Whatever is not an integer is taken for a text; std::get throws if an entry holds a
            // third kind.
            const auto &text = std::get<TextSetting>(key.value);
            read.*text.member = file.readText(key.section, key.name, text.defaultValue);
        }
    }
    return read;
}

// Width and height are judged separately, and the desktop's own size still passes: on a 1920 by
// 1080 desktop, 1920 by 1081 keeps its width and gets the default height.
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
    for (const SettingsKey &key : settingsKeys) {
        const auto *integer = std::get_if<IntegerSetting>(&key.value);
        const bool written = integer
                                 ? file.writeInteger(key.section, key.name, this->*integer->member)
                                 : file.writeText(key.section, key.name,
                                                  this->*std::get<TextSetting>(key.value).member);
        // Writes already made stay in the file: if the third fails, the first two keys hold new
        // values.
        if (!written)
            return false;
    }
    return true;
}
