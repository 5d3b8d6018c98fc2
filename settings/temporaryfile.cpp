/*
 * Writes a replacement beside a file and swaps it in by renaming, so the old content stays until
 * the new is complete. The caller checks error(), writes through fd(), then calls replace(); the
 * destructor unlinks a file that was made but not renamed. The folder descriptor is borrowed and
 * must stay open until then.
 */
#include "settings/temporaryfile.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Far longer than a rewrite takes, the wait for another copy included.
constexpr qint64 staleAfterSeconds = 15 * 60;

QByteArray prefixFor(const QByteArray &name)
{
    return '.' + name + ".tmp-";
}

} // namespace

TemporaryFile::TemporaryFile(int folder, const QByteArray &name, mode_t mode)
    : m_folder(folder), m_name(name)
{
    for (;;) {
        m_ownName =
            prefixFor(name) + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        m_fd.reset(openat(folder, m_ownName.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        // Only a name already taken is worth another random one; every other error ends the loop
        // and is kept for error().
        if (m_fd.isValid() || errno != EEXIST)
            break;
    }
    m_error = m_fd.isValid() ? 0 : errno;
}

TemporaryFile::~TemporaryFile()
{
    if (m_error == 0 && !m_replaced)
        unlinkat(m_folder, m_ownName.constData(), 0);
}

int TemporaryFile::replace()
{
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (fsync(m_fd.get()) != 0)
        return errno;
    if (const int closed = m_fd.close())
        return closed;
    if (renameat(m_folder, m_ownName.constData(), m_folder, m_name.constData()) != 0)
        return errno;
    m_replaced = true;
    // The new name is on disk once the folder is; a folder that cannot be
    // synced is no reason to call the rewrite failed.
    fsync(m_folder);
    return 0;
}

void TemporaryFile::removeStale(int folder, const QByteArray &name)
{
    const int listFd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *const list = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!list) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    const QByteArray prefix = prefixFor(name);
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - staleAfterSeconds;
    while (const dirent *entry = readdir(list)) {
        struct stat status;
        // Symbolic links are judged as themselves, so one bearing the prefix is not a regular file
        // and stays.
        if (QByteArray(entry->d_name).startsWith(prefix) &&
            fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_mtime < cutoff)
            unlinkat(folder, entry->d_name, 0);
    }
    // Closes listFd too, which the list has owned since fdopendir.
    closedir(list);
}
