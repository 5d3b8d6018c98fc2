/*
 * Loads and stores the window's preferences through QSettings, under the keys below, which reading
 * and writing share. readFrom() starts from defaults() and replaces what the settings hold in
 * usable form, so a first run and a damaged entry both end with usable values.
 */
#include "plateswindow/windowpreferences.h"

#include "labels/labelsheet.h"

#include <QSettings>

namespace {

const QString sheetKey = QStringLiteral("sheet/name");
const QString codeKey = QStringLiteral("sheet/code");
const QString offsetXKey = QStringLiteral("sheet/offsetX");
const QString offsetYKey = QStringLiteral("sheet/offsetY");
const QString outlineKey = QStringLiteral("sheet/outline");
const QString geometryKey = QStringLiteral("window/geometry");
const QString recentKey = QStringLiteral("window/recentFiles");

// A missing key and text that is no number both fail the conversion and give the fallback.
double numberOr(const QSettings &settings, const QString &key, double fallback)
{
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    return ok ? value : fallback;
}

} // namespace

WindowPreferences WindowPreferences::defaults()
{
    WindowPreferences preferences;
    preferences.sheet = LabelSheet::localeDefault().code;
    return preferences;
}

WindowPreferences WindowPreferences::readFrom(const QSettings &settings)
{
    WindowPreferences preferences = defaults();
    const QString sheet = settings.value(sheetKey).toString().trimmed();
    // A blank name counts as missing and keeps the sheet chosen by locale.
    if (!sheet.isEmpty())
        preferences.sheet = sheet;
    const QString code = settings.value(codeKey).toString();
    // Any other text, an empty one included, leaves the default code.
    if (code == u"qr" || code == u"code128")
        preferences.code = code;
    preferences.offset =
        QPointF(numberOr(settings, offsetXKey, 0), numberOr(settings, offsetYKey, 0));
    preferences.outline = settings.value(outlineKey, false).toBool();
    preferences.geometry = settings.value(geometryKey).toByteArray();
    // A longer stored list is cut to its first eight entries.
    preferences.recentFiles = settings.value(recentKey).toStringList().mid(0, mostRecentFiles);
    return preferences;
}

void WindowPreferences::writeTo(QSettings &settings) const
{
    settings.setValue(sheetKey, sheet);
    settings.setValue(codeKey, code);
    settings.setValue(offsetXKey, offset.x());
    settings.setValue(offsetYKey, offset.y());
    settings.setValue(outlineKey, outline);
    settings.setValue(geometryKey, geometry);
    settings.setValue(recentKey, recentFiles);
    // Written out now rather than whenever QSettings next does so.
    settings.sync();
}

void WindowPreferences::addRecent(const QStringList &files)
{
    // Opening b and d with a, b, c remembered gives b, d, a, c: b moves forward instead of
    // appearing twice.
    QStringList recent = files;
    for (const QString &file : std::as_const(recentFiles)) {
        if (!recent.contains(file))
            recent += file;
    }
    recentFiles = recent.mid(0, mostRecentFiles);
}
