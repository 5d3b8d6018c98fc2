#pragma once

#include "settings/programsettings.h"
#include "settings/settingskeys.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <variant>

// The settings file that a close of these settings writes onto a new file,
// made from the table of keys: each section in the order of its first key,
// its keys in the table's order, an empty line between sections, CR LF after
// every line.
inline QByteArray settingsFileText(const ProgramSettings &settings)
{
    QList<QByteArray> sections;
    for (const SettingsKey &key : settingsKeys) {
        if (!sections.contains(key.section))
            sections.append(key.section);
    }
    QByteArray text;
    for (const QByteArray &section : sections) {
        if (!text.isEmpty())
            text += "\r\n";
        text += '[' + section + "]\r\n";
        for (const SettingsKey &key : settingsKeys) {
            if (section != key.section)
                continue;
            const QByteArray value =
                std::holds_alternative<IntegerSetting>(key.value)
                    ? QByteArray::number(settings.*std::get<IntegerSetting>(key.value).member)
                    : settings.*std::get<TextSetting>(key.value).member;
            text += key.name + ('=' + value) + "\r\n";
        }
    }
    return text;
}

// The settings file that the first close of an unmoved window with default
// settings writes, byte for byte.
inline const QByteArray firstCloseText = settingsFileText(ProgramSettings());

// Settings in which every value differs from its default, and from the
// window's bounds in its form, and still makes a window on the smallest
// desktop the tests use.
inline ProgramSettings settingsOtherThanDefaults()
{
    ProgramSettings settings;
    for (const SettingsKey &key : settingsKeys) {
        if (const auto *integer = std::get_if<IntegerSetting>(&key.value))
            settings.*integer->member += 7;
        else
            (settings.*std::get<TextSetting>(key.value).member).prepend("Other ");
    }
    return settings;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
