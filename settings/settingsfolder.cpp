#include "settingsfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The same folder however it is written: without "." parts or a final "/".
QString comparable(const QString &folder)
{
    return QDir::cleanPath(folder);
}

// The configuration folder named by the XDG base directory rules, which
// ignore a relative $XDG_CONFIG_HOME.
QString userConfigFolder(const SettingsFolder::Place &place)
{
    if (!place.configHome.isEmpty() && QDir::isAbsolutePath(place.configHome))
        return place.configHome;
    return place.home + QStringLiteral("/.config");
}

// The executable's own folder has its links resolved, so the bin folder is
// compared in the same form when it exists.
QString resolved(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? folder : canonical;
}

} // namespace

QString SettingsFolder::choose(const Place &place)
{
    const bool installed =
        !place.installedBinFolder.isEmpty() &&
        comparable(place.executableFolder) == comparable(place.installedBinFolder);
    if (!installed)
        return comparable(place.executableFolder);
    return comparable(userConfigFolder(place) + QStringLiteral("/RV61"));
}

QString SettingsFolder::ofThisProgram()
{
    return choose({QCoreApplication::applicationDirPath(), resolved(RV61_INSTALL_BINDIR),
                   qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath()});
}

bool SettingsFolder::create(const QString &folder)
{
    const QFileInfo info(comparable(folder));
    if (info.isDir())
        return true;
    if (info.exists() || info.isRoot())
        return false;
    const QString parent = info.absolutePath();
    // Another copy closing at the same moment may have made it meanwhile.
    return create(parent) &&
           (QDir().mkdir(info.absoluteFilePath(),
                         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
            QFileInfo(info.absoluteFilePath()).isDir());
}
