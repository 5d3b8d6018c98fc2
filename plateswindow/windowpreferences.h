#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QStringList>

class QSettings;

// What the window remembers of its own between runs, in the user's
// configuration folder, apart from RV61's settings file: the sheet, the
// code, the offset and the outlines last chosen, the window's geometry and
// the catalogues last opened. The first time, the sheet, code and offset
// are those rv61-plates takes without options, so that an export matches
// the command's PDF.
struct WindowPreferences
{
    static constexpr int mostRecentFiles = 8;

    QString sheet; // as --labels names it
    QString code;  // "qr", "code128", or empty for none
    QPointF offset;
    bool outline = false;
    QByteArray geometry; // as QWidget::saveGeometry() gives it
    QStringList recentFiles;

    static WindowPreferences defaults();
    // Values missing or not of their kind take their defaults.
    static WindowPreferences readFrom(const QSettings &settings);
    void writeTo(QSettings &settings) const;

    // files go to the front, each once, the oldest beyond the most dropped.
    void addRecent(const QStringList &files);
};
