#include "settings/settingsfolder.h"

#include "settings/filedescriptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

// The same folder however it is written: without "." parts or a final "/".
QString comparable(const QString &folder)
{
    return QDir::cleanPath(folder);
}

// The home folder: $HOME, or where it is unset or empty, the user database's.
QString homeOf(const QString &home)
{
    if (!home.isEmpty())
        return home;
    const passwd *const user = getpwuid(geteuid());
    return user && user->pw_dir ? QFile::decodeName(user->pw_dir) : QString();
}

// The configuration folder named by the XDG base directory rules, which
// ignore a relative $XDG_CONFIG_HOME.
QString userConfigFolder(const SettingsFolder::Place &place)
{
    if (!place.configHome.isEmpty() && QDir::isAbsolutePath(place.configHome))
        return place.configHome;
    return homeOf(place.home) + QStringLiteral("/.config");
}

// The executable's own folder has its links resolved, so the bin folder is
// compared in the same form when it exists.
QString resolved(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? folder : canonical;
}

QString cannotMake(const QString &folder, int error)
{
    return QStringLiteral("the folder \"%1\" cannot be made: %2")
        .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(error)));
}

bool isEmptyFolder(int fd)
{
    DIR *const list = fdopendir(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!list)
        return false;
    int entries = 0;
    while (const dirent *entry = readdir(list)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ++entries;
    }
    closedir(list);
    return entries == 0;
}

// The superuser, making a folder in another user's folder (sudo with the
// user's HOME), gives it to that user, who could not use it otherwise. The
// new folder is changed through its own descriptor, and only while it is
// still the superuser's and empty: the user may have put anything under
// its name meanwhile.
int giveToOwnerOfParent(int parent, const QByteArray &name)
{
    struct stat parentStatus;
    if (geteuid() != 0 || fstat(parent, &parentStatus) != 0 || parentStatus.st_uid == 0)
        return 0;
    const FileDescriptor made(
        openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status;
    if (!made.isValid() || fstat(made.get(), &status) != 0)
        return errno;
    if (status.st_uid != 0 || !isEmptyFolder(made.get()))
        return EEXIST;
    return fchown(made.get(), parentStatus.st_uid, parentStatus.st_gid) == 0 ? 0 : errno;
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
                   qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("HOME")});
}

QString SettingsFolder::fileName()
{
    return QStringLiteral("RV61ini.txt");
}

QString SettingsFolder::fileIn(const QString &folder)
{
    return folder + u'/' + fileName();
}

QString SettingsFolder::create(const QString &folder)
{
    const QFileInfo info(comparable(folder));
    if (info.isDir())
        return {};
    if (info.exists() || info.isRoot())
        return cannotMake(info.absoluteFilePath(), info.exists() ? ENOTDIR : ENOENT);
    if (const QString failure = create(info.absolutePath()); !failure.isEmpty())
        return failure;
    const FileDescriptor parent(::open(QFile::encodeName(info.absolutePath()).constData(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isValid())
        return cannotMake(info.absoluteFilePath(), errno);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (mkdirat(parent.get(), name.constData(), 0700) != 0) {
        // Another copy closing at the same moment may have made it meanwhile.
        const int error = errno;
        struct stat status;
        const bool madeMeanwhile = error == EEXIST &&
                                   fstatat(parent.get(), name.constData(), &status, 0) == 0 &&
                                   S_ISDIR(status.st_mode);
        return madeMeanwhile ? QString() : cannotMake(info.absoluteFilePath(), error);
    }
    if (const int error = giveToOwnerOfParent(parent.get(), name))
        return cannotMake(info.absoluteFilePath(), error);
    return {};
}
