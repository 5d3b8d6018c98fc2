#include "filerewriter.h"

#include "temporaryfile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

namespace {

// How long a close waits for another copy that is rewriting the file.
constexpr int lockWaitMilliseconds = 3000;

QString errorText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

bool isNullDevice(const struct stat &status)
{
    return S_ISCHR(status.st_mode) && major(status.st_rdev) == 1 && minor(status.st_rdev) == 3;
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    return QStringLiteral("a link");
}

QString notAFile(mode_t mode)
{
    return QStringLiteral("it is %1, not a plain file, and is left as it is").arg(kindOf(mode));
}

// Writes all of bytes at offset, going on after a short write so that the
// real error of a full disk comes out: 0, or the error number.
int writeAll(int fd, const QByteArray &bytes, off_t offset)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written == 0 ? EIO : errno;
        done += written;
    }
    return 0;
}

int readAll(int fd, QByteArray *bytes)
{
    QByteArray buffer(FileRewriter::readLimit + 1, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < buffer.size()) {
        const ssize_t got = read(fd, buffer.data() + done, size_t(buffer.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        done += got;
    }
    *bytes = buffer.first(done);
    return 0;
}

// Extended attributes other than the access control list, which a new file
// would not have: the file is rewritten in place instead.
bool hasOtherAttributes(int fd)
{
    QByteArray names(4096, Qt::Uninitialized);
    const ssize_t length = flistxattr(fd, names.data(), size_t(names.size()));
    if (length < 0)
        return errno == ERANGE;
    for (const QByteArray &name : names.first(length).split('\0')) {
        if (!name.isEmpty() && name != "system.posix_acl_access")
            return true;
    }
    return false;
}

// The old file's access control list, extended or the one its mode makes.
// Set as a whole, it also drops entries that a default list of the folder
// gave the new file, so that no one gains access.
int copyAccessControlList(int from, int to)
{
    const acl_t list = acl_get_fd(from);
    if (!list)
        return errno;
    const bool onlyTheMode = acl_equiv_mode(list, nullptr) == 0;
    const int error = acl_set_fd(to, list) == 0 ? 0 : errno;
    acl_free(list);
    return error == EOPNOTSUPP && onlyTheMode ? 0 : error;
}

// The owner goes first: changing it clears set-user-ID bits that the mode
// then puts back. The access control list goes last, since it sets the
// group bits of the mode to its mask.
int giveAccessOf(int from, const struct stat &old, int to)
{
    const bool sameOwner = old.st_uid == geteuid() && old.st_gid == getegid();
    if (!sameOwner && fchown(to, old.st_uid, old.st_gid) != 0)
        return errno;
    if (fchmod(to, old.st_mode & 07777) != 0)
        return errno;
    return copyAccessControlList(from, to);
}

// Reserves the new length before any old byte is overwritten, so that a full
// disk leaves the old content whole. Where the file system cannot reserve
// space, the part of the new text beyond the old end is written and synced
// first; a network file system may report a full disk only then.
int growFirst(int fd, const QByteArray &bytes, off_t oldLength)
{
    if (bytes.isEmpty())
        return 0;
    const int reserved = posix_fallocate(fd, 0, off_t(bytes.size()));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != ENOSYS)
        return reserved;
    if (bytes.size() <= oldLength)
        return 0;
    if (const int error = writeAll(fd, bytes.sliced(oldLength), oldLength))
        return error;
    return fsync(fd) == 0 ? 0 : errno;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

FileRewriter::FileRewriter(const QString &path) : m_path(QFile::encodeName(path))
{
    prepare();
}

bool FileRewriter::keepsNothing() const
{
    return m_walk.exists && isNullDevice(m_walk.status);
}

// Follows the name and locks the folder the file is in; a folder that is not
// there yet is locked at the first rewrite, which makes the file. The name is
// followed once more under the lock, since another copy may have replaced
// the file meanwhile.
bool FileRewriter::prepare()
{
    m_folder.reset();
    m_lockFile.reset();
    m_walk = PathWalk::follow(m_path);
    if (!m_walk.unsafeLink.isEmpty() || m_walk.error != 0)
        return false;
    m_folder.reset(::open(m_walk.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder.isValid()) {
        m_walk.error = errno;
        return false;
    }
    if (!lockFolder())
        return false;
    const QByteArray lockedFolder = m_walk.folder;
    m_walk = PathWalk::follow(m_path);
    if (m_walk.unsafeLink.isEmpty() && m_walk.error == 0 && m_walk.folder != lockedFolder)
        m_walk.error = ESTALE; // a link on the way changed between two looks
    if (!m_walk.unsafeLink.isEmpty() || m_walk.error != 0) {
        m_folder.reset();
        m_lockFile.reset();
        return false;
    }
    return true;
}

// A lock on the folder holds against another copy of the program whatever
// happens to the file, which a rename replaces, and needs no lock file that
// another user could plant. Where the file system cannot lock a folder (NFS),
// a lock file beside the settings file stands in.
bool FileRewriter::lockFolder()
{
    const QDeadlineTimer deadline(lockWaitMilliseconds);
    for (;;) {
        if (flock(m_folder.get(), LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return lockThroughFile(deadline);
        if (deadline.hasExpired())
            return gaveUpWaiting();
        QThread::msleep(10);
    }
}

// The lock file is used only where this user may trust it: not one of
// another user's in a sticky folder that anyone may write to, which that
// user could hold for ever. Without a lock file that can be trusted or
// made, the file is rewritten unlocked, as any other program would.
bool FileRewriter::lockThroughFile(const QDeadlineTimer &deadline)
{
    const QByteArray name = '.' + m_walk.name + ".lock";
    m_lockFile.reset(openat(m_folder.get(), name.constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                            0600));
    struct stat file;
    struct stat folder;
    if (!m_lockFile.isValid() || fstat(m_lockFile.get(), &file) != 0 ||
        fstat(m_folder.get(), &folder) != 0 || !S_ISREG(file.st_mode) ||
        !PathWalk::mayFollow(file, folder)) {
        m_lockFile.reset();
        return true;
    }
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    while (fcntl(m_lockFile.get(), F_SETLK, &whole) != 0) {
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return true;
        if (deadline.hasExpired())
            return gaveUpWaiting();
        QThread::msleep(10);
    }
    return true;
}

bool FileRewriter::gaveUpWaiting()
{
    m_folder.reset();
    m_lockFile.reset();
    m_walk.error = EWOULDBLOCK;
    return false;
}

QString FileRewriter::refusalOfWalk() const
{
    if (!m_walk.unsafeLink.isEmpty())
        return QStringLiteral("the link \"%1\" is not safe to follow: it lies in a folder that "
                              "anyone may write to, and belongs neither to you nor to the "
                              "folder's owner")
            .arg(QFile::decodeName(m_walk.unsafeLink));
    if (m_walk.error == EWOULDBLOCK)
        return QStringLiteral("another copy of the program has been writing it for %1 s")
            .arg(lockWaitMilliseconds / 1000);
    if (m_walk.error == ESTALE)
        return QStringLiteral("a link on the way to it changed while it was read");
    return errorText(m_walk.error);
}

bool FileRewriter::read(QByteArray *bytes)
{
    bytes->clear();
    const bool missing =
        m_walk.unsafeLink.isEmpty() && (m_walk.error == ENOENT || m_walk.error == ENOTDIR ||
                                        (m_walk.error == 0 && !m_walk.exists));
    if (missing || keepsNothing())
        return true;
    if (!m_folder.isValid())
        return fail(refusalOfWalk());
    if (!S_ISREG(m_walk.status.st_mode))
        return fail(notAFile(m_walk.status.st_mode));
    FileDescriptor fd;
    if (const int error = openOld(O_RDONLY, &fd))
        return fail(errorText(error));
    struct stat status;
    if (fstat(fd.get(), &status) != 0 || !sameFile(status, m_walk.status))
        return fail(QStringLiteral("it changed while it was read"));
    if (status.st_size <= readLimit) {
        if (const int error = readAll(fd.get(), bytes))
            return fail(errorText(error));
    }
    if (status.st_size > readLimit || bytes->size() > readLimit) {
        bytes->clear();
        return fail(QStringLiteral("it is larger than 1 MiB, far more than settings take, and "
                                   "is left as it is"));
    }
    return true;
}

bool FileRewriter::rewrite(const QByteArray &bytes)
{
    m_errorString.clear();
    if (!m_folder.isValid() && !prepare())
        return fail(refusalOfWalk());
    struct stat old;
    const bool exists =
        fstatat(m_folder.get(), m_walk.name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return fail(errorText(errno));

    const Choice choice = choose(exists ? &old : nullptr);
    int error = 0;
    switch (choice.way) {
    case Way::Discard:
        return true;
    case Way::Refuse:
        return fail(choice.refusal);
    case Way::Create:
        error = replace(bytes, nullptr);
        break;
    case Way::Replace:
        error = replace(bytes, &old);
        break;
    case Way::InPlace:
        error = rewriteInPlace(bytes);
        break;
    }
    if (error != 0)
        return fail(errorText(error));
    if (!m_staleRemoved)
        TemporaryFile::removeStale(m_folder.get(), m_walk.name);
    m_staleRemoved = true;
    return true;
}

// The one place that decides how the file is rewritten, or whether at all.
FileRewriter::Choice FileRewriter::choose(const struct stat *old) const
{
    if (!old)
        return {Way::Create, {}};
    if (isNullDevice(*old))
        return {Way::Discard, {}};
    if (!S_ISREG(old->st_mode))
        return {Way::Refuse, notAFile(old->st_mode)};
    // Write permission is checked on the mode bits as well as for this user:
    // a file that grants it to nobody has been made read-only on purpose, and
    // the superuser, for whom the rename would succeed, must not replace it.
    const int folder = m_folder.get();
    const char *const name = m_walk.name.constData();
    if (!(old->st_mode & 0222) || faccessat(folder, name, W_OK, AT_EACCESS) != 0)
        return {Way::Refuse, QStringLiteral("the file is read-only")};
    FileDescriptor fd;
    const bool mayGiveOwner =
        geteuid() == 0 || (old->st_uid == geteuid() && old->st_gid == getegid());
    if (old->st_nlink > 1 || !mayGiveOwner || faccessat(folder, ".", W_OK, AT_EACCESS) != 0 ||
        openOld(O_RDONLY, &fd) != 0 || hasOtherAttributes(fd.get()))
        return {Way::InPlace, {}};
    return {Way::Replace, {}};
}

// A new file is made 0600 where an old one stands, and gets the old one's
// access before it takes its name, so that no one can open it in between.
// With no old file it gets the mode that the user's umask gives any new file.
int FileRewriter::replace(const QByteArray &bytes, const struct stat *old)
{
    FileDescriptor oldFd;
    if (old) {
        if (const int error = openOld(O_RDONLY, &oldFd))
            return error;
    }
    TemporaryFile temporary(m_folder.get(), m_walk.name, old ? 0600 : 0666);
    int error = temporary.error();
    if (error == 0 && old)
        error = giveAccessOf(oldFd.get(), *old, temporary.fd());
    if (error == 0)
        error = writeAll(temporary.fd(), bytes, 0);
    return error == 0 ? temporary.replace() : error;
}

// Opened for reading as well, which the C library's own way of reserving
// space needs where the file system has none. A failure before the old
// content is touched gives the file back its old length.
int FileRewriter::rewriteInPlace(const QByteArray &bytes)
{
    FileDescriptor fd;
    if (const int error = openOld(O_RDWR, &fd))
        return error;
    struct stat status;
    if (fstat(fd.get(), &status) != 0)
        return errno;
    if (const int error = growFirst(fd.get(), bytes, status.st_size)) {
        if (ftruncate(fd.get(), status.st_size) != 0) {
            // The length stays as the error left it; the error is what counts.
        }
        return error;
    }
    if (const int error = writeAll(fd.get(), bytes, 0))
        return error;
    if (ftruncate(fd.get(), off_t(bytes.size())) != 0 || fsync(fd.get()) != 0)
        return errno;
    return fd.close();
}

// Opens the file the name leads to, never a device, pipe or link, and only
// if it is still the file that was looked at.
int FileRewriter::openOld(int flags, FileDescriptor *fd) const
{
    fd->reset(openat(m_folder.get(), m_walk.name.constData(),
                     flags | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd->isValid())
        return errno;
    struct stat status;
    if (fstat(fd->get(), &status) != 0)
        return errno;
    return S_ISREG(status.st_mode) ? 0 : EINVAL;
}

bool FileRewriter::fail(const QString &reason)
{
    m_errorString = reason;
    // The lock is not held while the user reads the report.
    m_folder.reset();
    m_lockFile.reset();
    return false;
}
