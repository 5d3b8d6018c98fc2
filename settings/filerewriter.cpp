#include "settings/filerewriter.h"

#include "settings/temporaryfile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

namespace {

// How long a close waits for another copy that is rewriting the file.
constexpr int lockWaitMilliseconds = 3000;

bool isUnsupported(int error)
{
    return error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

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

// The SELinux label, which every file has where SELinux runs.
const char *const securityLabel = "security.selinux";

// What replace() gives when the new file cannot take the old one's label.
constexpr int labelRefused = -1;

// The extended attributes of a file that matter to a rewrite.
struct Attributes
{
    bool label = false;  // a security label, which a new file may not get alike
    bool others = false; // any but the label and the access control list,
                         // which a new file would not have at all
};

Attributes attributesOf(int fd)
{
    QByteArray names(4096, Qt::Uninitialized);
    const ssize_t length = flistxattr(fd, names.data(), size_t(names.size()));
    if (length < 0)
        return {false, errno == ERANGE};
    Attributes found;
    for (const QByteArray &name : names.first(length).split('\0')) {
        if (name == securityLabel)
            found.label = true;
        else if (!name.isEmpty() && name != "system.posix_acl_access")
            found.others = true;
    }
    return found;
}

// The file's label; empty when it has none, null when it cannot be read.
QByteArray labelOf(int fd)
{
    QByteArray label(4096, Qt::Uninitialized);
    const ssize_t length = fgetxattr(fd, securityLabel, label.data(), size_t(label.size()));
    if (length >= 0)
        return length == 0 ? QByteArray("") : label.first(length);
    return errno == ENODATA || isUnsupported(errno) ? QByteArray("") : QByteArray();
}

// The new file usually gets the old one's label from the folder's rules.
// Where it got another, it takes the old one's; false when it cannot.
bool carriesLabelOf(int from, int to)
{
    const QByteArray old = labelOf(from);
    if (old.isNull())
        return false;
    if (old.isEmpty() || labelOf(to) == old)
        return true;
    return fsetxattr(to, securityLabel, old.constData(), size_t(old.size()), 0) == 0;
}

// The old file's access control list, extended or the one its mode makes.
// Set as a whole, it also drops entries that a default list of the folder
// gave the new file, so that no one gains access. A file system without
// access control lists (vfat, exFAT, ramfs, sshfs, NFS without them) has no
// list to keep: the mode alone says who may use the file.
int copyAccessControlList(int from, int to)
{
    const acl_t list = acl_get_fd(from);
    if (!list)
        return isUnsupported(errno) ? 0 : errno;
    const bool onlyTheMode = acl_equiv_mode(list, nullptr) == 0;
    const int error = acl_set_fd(to, list) == 0 ? 0 : errno;
    acl_free(list);
    return isUnsupported(error) && onlyTheMode ? 0 : error;
}

// A file system without owners and modes of its own refuses to change them:
// vfat with EPERM, FUSE file systems such as fusefat with ENOSYS, others with
// EOPNOTSUPP. That is no failure as long as the new file is open to no more
// than the old one was.
int excusedWhenNoWider(int error, int fd, const struct stat &old)
{
    if (error != EPERM && !isUnsupported(error))
        return error;
    struct stat now;
    if (fstat(fd, &now) != 0)
        return errno;
    return (now.st_mode & 07777 & ~old.st_mode) == 0 ? 0 : error;
}

int changeMode(int fd, mode_t mode, const struct stat &old)
{
    return fchmod(fd, mode) == 0 ? 0 : excusedWhenNoWider(errno, fd, old);
}

// Access only ever narrows on the way, so that no one can open the new file
// meanwhile and keep it open. The new file is made open to its owner alone;
// the owner goes first (changing it clears set-user-ID bits); then the access
// control list, which sets the group and other bits, the group bits to its
// mask; then the bits a list cannot carry. Giving the mode before the list
// would open the file to a group that the list shuts out.
int giveAccessOf(int from, const struct stat &old, int to)
{
    const bool sameOwner = old.st_uid == geteuid() && old.st_gid == getegid();
    if (!sameOwner && fchown(to, old.st_uid, old.st_gid) != 0) {
        if (const int error = excusedWhenNoWider(errno, to, old))
            return error;
    }
    if (const int error = copyAccessControlList(from, to))
        return error;
    return changeMode(to, old.st_mode & 07777, old);
}

// Makes room for the new length before any old byte is overwritten, so that
// a full disk leaves the old content whole. The room reads as blanks at the
// end of the old text, which reading skips: the zero bytes of fallocate()
// or, where the file system cannot reserve space, spaces written and synced
// first (a network file system may report a full disk only then).
int makeRoom(int fd, qsizetype newLength, off_t oldLength)
{
    if (newLength <= oldLength)
        return 0;
    const int reserved = posix_fallocate(fd, 0, off_t(newLength));
    if (reserved == 0)
        return 0;
    if (!isUnsupported(reserved))
        return reserved;
    if (const int error = writeAll(fd, QByteArray(newLength - oldLength, ' '), oldLength))
        return error;
    return fsync(fd) == 0 ? 0 : errno;
}

// The superuser, making the file in another user's folder (sudo with the
// user's HOME), gives it to that user, who could not rewrite it otherwise.
// Only through the new file's own descriptor: a name could by then lead
// anywhere.
int giveToOwnerOfFolder(int folder, int fd)
{
    struct stat status;
    if (geteuid() != 0)
        return 0;
    if (fstat(folder, &status) != 0)
        return errno;
    if (status.st_uid == 0)
        return 0;
    return fchown(fd, status.st_uid, status.st_gid) == 0 ? 0 : errno;
}

// Why a file that grants write permission to someone cannot be written.
QString whyNotWritable(int error, const struct stat &old)
{
    switch (error) {
    case EROFS:
        return QStringLiteral("the file system it is on is read-only");
    case EPERM:
        return QStringLiteral("the file is marked immutable");
    case EACCES:
        if (old.st_uid != geteuid())
            return QStringLiteral("the file belongs to another user, who has not let you write it");
        return QStringLiteral("the file is read-only");
    default:
        return errorText(error);
    }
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

// Follows the name and locks the file; a folder that is not there yet is
// locked at the first rewrite, which makes the file. The name is followed
// once more under the lock, since another copy may have replaced the file
// or a link on the way meanwhile.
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
    // The null device, a pipe or a device is never read or written: there
    // is nothing to lock, and no lock file goes into /dev.
    if (m_walk.exists && !S_ISREG(m_walk.status.st_mode))
        return true;
    if (!lock())
        return false;
    m_walk = PathWalk::follow(m_path);
    if (m_walk.unsafeLink.isEmpty() && m_walk.error == 0 && !leadsToLockedFolder())
        m_walk.error = ESTALE; // a link on the way changed between two looks
    if (!m_walk.unsafeLink.isEmpty() || m_walk.error != 0) {
        m_folder.reset();
        m_lockFile.reset();
        return false;
    }
    return true;
}

// Whether the name, followed again, ends in the folder that is open, the
// same folder whatever its name.
bool FileRewriter::leadsToLockedFolder() const
{
    // The walk's folder has no links in it: its status is the folder's own.
    struct stat now;
    struct stat locked;
    return stat(m_walk.folder.constData(), &now) == 0 && fstat(m_folder.get(), &locked) == 0 &&
           sameFile(now, locked);
}

QByteArray FileRewriter::lockFileName() const
{
    return '.' + m_walk.name + ".lock";
}

// The lock file is open to those alone who may write the settings file, so
// no one else can take any lock on it: a lock they hold on anything else
// (the folder, the settings file) never stands in the way. Whoever may
// write the settings could change them anyway.
mode_t FileRewriter::lockFileMode() const
{
    const mode_t writers = m_walk.exists ? m_walk.status.st_mode & 0222 : 0;
    return 0600 | writers | mode_t(writers << 1);
}

// A write lock on the lock file beside the settings file, held until the
// object is destroyed. The lock belongs to the open file, not the process
// (F_OFD_SETLK), and it holds between hosts that share the folder over NFS.
// A lock file that this user cannot make or open, or that belongs to
// another user (planted in a folder open to all, it could be held for
// ever), is not used: the file is then rewritten unlocked, as any other
// program would.
bool FileRewriter::lock()
{
    m_lockFile.reset(openat(m_folder.get(), lockFileName().constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                            lockFileMode()));
    struct stat file;
    if (!m_lockFile.isValid() || fstat(m_lockFile.get(), &file) != 0 || !S_ISREG(file.st_mode) ||
        !PathWalk::mayFollow(file)) {
        m_lockFile.reset();
        return true;
    }
    // The superuser's lock file in a user's folder goes to that user, who
    // could not open it otherwise.
    if (file.st_uid == 0)
        giveToOwnerOfFolder(m_folder.get(), m_lockFile.get());
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int command = F_OFD_SETLK;
    const QDeadlineTimer deadline(lockWaitMilliseconds);
    while (fcntl(m_lockFile.get(), command, &whole) != 0) {
        if (errno == EINVAL && command == F_OFD_SETLK) {
            command = F_SETLK; // a kernel older than open file locks
            continue;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            return true; // a file system without locks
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
        return QStringLiteral("the link \"%1\" is not safe to follow: it belongs neither to you "
                              "nor to the superuser")
            .arg(QFile::decodeName(m_walk.unsafeLink));
    if (m_walk.error == EWOULDBLOCK)
        return QStringLiteral("its lock file \"%1\" has been locked for %2 s")
            .arg(QFile::decodeName(m_walk.folder + '/' + lockFileName()))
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
    if (fstat(fd.get(), &status) != 0)
        return fail(QStringLiteral("its status cannot be read: %1").arg(errorText(errno)));
    if (!sameFile(status, m_walk.status))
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
        error = replace(bytes, nullptr, false);
        break;
    case Way::Replace:
        error = replace(bytes, &old, choice.labelled);
        if (error == labelRefused)
            error = rewriteInPlace(bytes);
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
    if (!(old->st_mode & 0222))
        return {Way::Refuse, QStringLiteral("the file is read-only")};
    if (faccessat(folder, name, W_OK, AT_EACCESS) != 0)
        return {Way::Refuse, whyNotWritable(errno, *old)};
    FileDescriptor fd;
    const bool mayGiveOwner =
        geteuid() == 0 || (old->st_uid == geteuid() && old->st_gid == getegid());
    if (old->st_nlink > 1 || !mayGiveOwner || faccessat(folder, ".", W_OK, AT_EACCESS) != 0 ||
        openOld(O_RDONLY, &fd) != 0)
        return {Way::InPlace, {}};
    const Attributes attributes = attributesOf(fd.get());
    if (attributes.others)
        return {Way::InPlace, {}};
    return {Way::Replace, {}, attributes.label};
}

// A new file is made 0600 where an old one stands, and gets the old one's
// access before it takes its name, so that no one can open it in between.
// With no old file it gets the mode that the user's umask gives any new file.
int FileRewriter::replace(const QByteArray &bytes, const struct stat *old, bool labelled)
{
    FileDescriptor oldFd;
    if (old) {
        if (const int error = openOld(O_RDONLY, &oldFd))
            return error;
    }
    TemporaryFile temporary(m_folder.get(), m_walk.name, old ? 0600 : 0666);
    int error = temporary.error();
    if (error == 0 && labelled && !carriesLabelOf(oldFd.get(), temporary.fd()))
        return labelRefused;
    if (error == 0 && old)
        error = giveAccessOf(oldFd.get(), *old, temporary.fd());
    if (error == 0 && !old)
        error = giveToOwnerOfFolder(m_folder.get(), temporary.fd());
    if (error == 0)
        error = writeAll(temporary.fd(), bytes, 0);
    return error == 0 ? temporary.replace() : error;
}

// Opened for reading as well, which the C library's own way of reserving
// space needs where the file system has none. A kill at any step leaves the
// old values or the new ones: the new text goes over the old in one write,
// padded to the old length with blanks that reading skips, so that no old
// line is left after it until the file is cut to its new length. The file
// then holds the new text, byte for byte; only a kill before the cut leaves
// the blanks, which the next rewrite drops.
int FileRewriter::rewriteInPlace(const QByteArray &bytes)
{
    FileDescriptor fd;
    if (const int error = openOld(O_RDWR, &fd))
        return error;
    struct stat status;
    if (fstat(fd.get(), &status) != 0)
        return errno;
    if (const int error = makeRoom(fd.get(), bytes.size(), status.st_size)) {
        if (ftruncate(fd.get(), status.st_size) != 0) {
            // The length stays as the error left it; the error is what counts.
        }
        return error;
    }
    const bool padded = bytes.size() < status.st_size;
    const QByteArray text = padded ? bytes + QByteArray(status.st_size - bytes.size(), ' ') : bytes;
    if (const int error = writeAll(fd.get(), text, 0))
        return error;
    if ((padded && ftruncate(fd.get(), off_t(bytes.size())) != 0) || fsync(fd.get()) != 0)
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
