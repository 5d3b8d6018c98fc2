#pragma once

#include "settings/programsettings.h"

#include <QByteArray>

#include <array>
#include <variant>

// The one table of the program's keys in the settings file: for each, its
// section and name, its default, and the member of ProgramSettings that
// holds it. The rows stand in the order a close writes them, and a new
// section goes at the end of a file, so for a file made new the sections
// stand in the order of their first rows. ProgramSettings' defaults, reading
// and writing are made from it, and the tests hold the window, the fuzz
// target and RV61(1)'s example to it.
struct IntegerSetting
{
    qint32 ProgramSettings::*member;
    qint32 defaultValue;
};

struct TextSetting
{
    QByteArray ProgramSettings::*member;
    const char *defaultValue;
};

struct SettingsKey
{
    const char *section;
    const char *name;
    std::variant<IntegerSetting, TextSetting> value;
};

inline constexpr std::array settingsKeys{
    SettingsKey{"WindowPosnEtc", "Left", IntegerSetting{&ProgramSettings::left, 20}},
    SettingsKey{"WindowPosnEtc", "Top", IntegerSetting{&ProgramSettings::top, 20}},
    SettingsKey{"WindowPosnEtc", "Width", IntegerSetting{&ProgramSettings::width, 590}},
    SettingsKey{"WindowPosnEtc", "Height", IntegerSetting{&ProgramSettings::height, 515}},
    SettingsKey{"BookPlate", "FirstLine",
                TextSetting{&ProgramSettings::firstLine, "From the library of Quorbin"}},
    SettingsKey{"BookPlate", "PrefixSecondLine",
                TextSetting{&ProgramSettings::prefixSecondLine, "Catalog ID: LMV318-"}},
};
