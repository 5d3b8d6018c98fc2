#include "filerewriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes all of bytes from offset on, going on after a short write so that
// the real error of a full disk comes out.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

bool isPermissionRefusal(int errorNumber)
{
    return errorNumber == EACCES || errorNumber == EPERM;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArrayLiteral(".") : path.first(qMax<qsizetype>(slash, 1));
}

// The new name is on disk once the folder is; a folder that cannot be synced
// is no reason to call the rewrite failed.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

FileRewriter::FileRewriter(QString path)
{
    // A link is followed, so that the file it names is rewritten, not the link.
    const QFileInfo info(path);
    m_path = QFile::encodeName(info.isSymLink() && info.exists() ? info.canonicalFilePath() : path);
}

bool FileRewriter::rewrite(const QByteArray &bytes)
{
    m_errorString.clear();
    struct stat old;
    const bool exists = stat(m_path.constData(), &old) == 0;
    if (exists && S_ISREG(old.st_mode) && old.st_nlink > 1)
        return rewriteInPlace(bytes);
    switch (replaceThroughNewFile(bytes, exists ? &old : nullptr)) {
    case Outcome::Done:
        return true;
    case Outcome::Failed:
        return false;
    case Outcome::NeedsInPlace:
        break;
    }
    return rewriteInPlace(bytes);
}

FileRewriter::Outcome FileRewriter::replaceThroughNewFile(const QByteArray &bytes,
                                                          const struct stat *old)
{
    QByteArray newPath;
    const int fd = createNewFileBeside(&newPath);
    if (fd < 0) {
        const int error = errno;
        if (old && isPermissionRefusal(error))
            return Outcome::NeedsInPlace;
        fail(error);
        return Outcome::Failed;
    }

    const auto giveUp = [&](Outcome outcome) {
        const int error = errno;
        close(fd);
        unlink(newPath.constData());
        if (outcome == Outcome::Failed)
            fail(error);
        return outcome;
    };
    // The owner goes first: changing it clears set-user-ID bits that the mode
    // then puts back.
    const bool sameOwner = !old || (old->st_uid == geteuid() && old->st_gid == getegid());
    if (!sameOwner && fchown(fd, old->st_uid, old->st_gid) != 0)
        return giveUp(isPermissionRefusal(errno) ? Outcome::NeedsInPlace : Outcome::Failed);
    if (old && fchmod(fd, old->st_mode & 07777) != 0)
        return giveUp(Outcome::Failed);
    if (!writeAll(fd, bytes) || fsync(fd) != 0)
        return giveUp(Outcome::Failed);
    if (close(fd) != 0) {
        const int error = errno;
        unlink(newPath.constData());
        fail(error);
        return Outcome::Failed;
    }
    if (rename(newPath.constData(), m_path.constData()) != 0) {
        const int error = errno;
        unlink(newPath.constData());
        fail(error);
        return Outcome::Failed;
    }
    syncFolder(folderOf(m_path));
    return Outcome::Done;
}

// A new file gets the mode that the user's umask gives any new file, as the
// old one did when it was first made.
int FileRewriter::createNewFileBeside(QByteArray *newPath) const
{
    for (;;) {
        *newPath = m_path + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(newPath->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}

bool FileRewriter::rewriteInPlace(const QByteArray &bytes)
{
    const int fd = ::open(m_path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    // Reserving the whole new length first means that the overwrite below
    // cannot run out of space half way through the old content.
    const int reserved = bytes.isEmpty() ? 0 : posix_fallocate(fd, 0, off_t(bytes.size()));
    if (reserved != 0) {
        close(fd);
        return fail(reserved);
    }
    if (!writeAll(fd, bytes) || ftruncate(fd, off_t(bytes.size())) != 0 || fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        return fail(error);
    }
    return close(fd) == 0 || fail(errno);
}

bool FileRewriter::fail(int errorNumber)
{
    m_errorString = QString::fromLocal8Bit(std::strerror(errorNumber));
    return false;
}
