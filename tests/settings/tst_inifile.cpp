/*
 * Drives IniFile through real files in temporary folders and compares bytes, owners, modes, links
 * and leftovers on disk before and after. The tests are mostly Qt data-driven pairs: a slot ending
 * in _data lists rows, and the slot of the same name runs once per row. Where a row needs
 * something a process cannot undo or do alone (a mount, a refused system call, another user, a
 * kill), the slot starts the test program again for that one row. An environment variable tells
 * the child to skip the preparation and make the checks, and the parent passes its verdict on.
 * Many rows that need the superuser or a special file system are skipped where the system does not
 * offer it.
 */
#include "settings/inifile.h"
#include "settings/programsettings.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/nobodyrun.h"
#include "tests/support/settingsfiles.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Passed as the default to readText(). No row stores this text in a file, so getting it back
// proves that nothing was found, as distinct from an empty value that was found.
const QByteArray fallback = QByteArrayLiteral("(default)");
// Set on the old file and expected on the one that replaces it. It is set with size(), so no final
// NUL goes with it.
const QByteArray securityLabel = QByteArrayLiteral("unconfined_u:object_r:user_home_t:s0");

// Joins the names without creating anything, so a test may open the path while no file is there.
// The lock file's name and the prefix of temporary files checked further down are built from the
// same file name and have to change with it.
QString settingsPath(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("RV61ini.txt"));
}

// The lock file that every read and rewrite takes, made once and kept.
const QString lockFileName = QStringLiteral(".RV61ini.txt.lock");

// What the folder holds besides the lock file.
QStringList entriesOf(const QString &folder)
{
    // QDir::Hidden is needed because temporary files start with a dot: without it a leftover would
    // go unseen and the checks for leftovers would pass for nothing. Sorting by name lets two
    // lists be compared directly.
    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // Does nothing when no lock file is there, so the function also serves folders that were never
    // used. The lock file stays after a save and must not count as a leftover.
    entries.removeOne(lockFileName);
    return entries;
}

// How a failed write is brought about.
enum class Obstacle {
    // The folder stays writable, so a new file could still be renamed over this one; the refusal
    // has to come from the file's own mode.
    ReadOnlyFile,
    DirectoryInFilesPlace,
    MissingFolder,
    FileSizeLimit,
    // With no write permission on the folder no new file can be made beside the old one, so the
    // limit strikes while the file is rewritten in place.
    FileSizeLimitInLockedFolder,
    FullDisk,
    OtherUsersFile,
    ReadOnlyFilesystem,
    ImmutableFile,
    // This and the next two differ only in the error the file system gives. modeErrorOf() turns
    // them into the errno that the child makes fchmod() and fchown() fail with.
    ModesRefusedForWriteOnlyFile,
    ModesUnimplementedForWriteOnlyFile,
    ModesUnsupportedForWriteOnlyFile,
};

// A child of the test that finds a file system of its own mounted here.
const char *const mountedVariable = "RV61_TEST_MOUNTED";

// Shell commands that mount a file system on "$0", with "$1" a folder for
// scratch files; they fail with 77 where this system does not let them.
const QString smallTmpfs = QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 77");
// The original of failedWriteKeepsOldContent on a tmpfs made read-only, as
// a file system that turned read-only after an error would be.
const QString readOnlyTmpfs =
    QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 77; "
                   "printf '; mine\\r\\n[WindowPosnEtc]\\r\\nLeft=33\\r\\n' >\"$0/RV61ini.txt\" && "
                   "mount -o remount,ro \"$0\" || exit 1");
// Unlike the tmpfs above, ramfs has no size limit, so it could not stand for a full disk. The row
// that uses it writes one small file.
const QString ramfs = QStringLiteral("mount -t ramfs ramfs \"$0\" || exit 77");
// mkfs.vfat -C creates the image file itself, with the size in blocks of 1024 bytes, so 4096 makes
// 4 MiB. A failure to make the image exits with 1 and fails the test, while a refused mount exits
// with 77 and skips it.
const QString vfatImage = QStringLiteral("mkfs.vfat -C \"$1/image\" 4096 >/dev/null || exit 1; "
                                         "mount -o loop \"$1/image\" \"$0\" || exit 77");
// A FAT image through FUSE, as a desktop mounts a stick without the kernel's
// vfat. The daemon lives in the namespace: the mount is undone at the end,
// which ends it.
const QString fusefatImage =
    QStringLiteral("[ -c /dev/fuse ] || exit 77; "
                   "mkfs.vfat -C \"$1/image\" 4096 >/dev/null || exit 1; "
                   "fusefat -o rw+ \"$1/image\" \"$0\" >/dev/null || exit 77; "
                   "trap 'umount \"$0\"' EXIT");

// Runs the current row again in a child process inside a mount namespace of
// its own, with a file system mounted by mountCommand on a new folder, so
// that a crashed test leaves no mount behind. Empty when it passed; else why
// not.
QString runCurrentRowOnOwnFilesystem(const QString &mountCommand, bool *refused)
{
    // Both folders belong to the parent and outlive the child. The mount exists only in the
    // child's namespace, so here mountPoint stays an ordinary empty folder that can be removed as
    // usual.
    QTemporaryDir mountPoint;
    QTemporaryDir scratch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable does two jobs: it tells the child where its file system is, and its presence
    // keeps the child from starting yet another child for the same row.
    environment.insert(QString::fromLatin1(mountedVariable), mountPoint.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Qt Test's command line takes function:tag to run a single row, for example
    // "failedWriteKeepsOldContent:full disk".
    const QString row =
        QStringLiteral("%1:%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                    QString::fromUtf8(QTest::currentDataTag()));
    // For sh -c the first argument after the script becomes $0, here the mount point, and the next
    // $1, the scratch folder. After the mount, shift drops the scratch folder, so "$@" is the test
    // program with its row. Its exit code becomes the shell's, unless mountCommand has already
    // left with 77 or 1. Private propagation keeps the mount from showing outside the namespace.
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"),
                 mountCommand + QStringLiteral("; shift; \"$@\""), mountPoint.path(),
                 scratch.path(), QCoreApplication::applicationFilePath(), row});
    // On this path *refused is not written, so the caller has to set it to false beforehand.
    if (!child.waitForFinished(120000))
        return QStringLiteral("the child did not finish");
    const QString output = QString::fromLocal8Bit(child.readAll());
    *refused = child.exitCode() == 77;
    // A refused mount also returns its output here, so callers must look at refused before they
    // treat a text as a failure.
    return child.exitCode() == 0 ? QString() : output;
}

// Fills the filesystem of folder until it takes not one byte more.
bool fillFilesystem(const QString &folder)
{
    // Unbuffered, so that each write reaches the kernel and a full disk shows in the return value
    // at once. With a buffer, write() would report bytes as taken that were not stored yet.
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // Blocks do the bulk quickly: 64 KiB are at most 128 of them. The loop of single bytes then
    // uses up what is too small for a block.
    const QByteArray block(512, 'x');
    // A partial write ends this loop as well, since it returns fewer than 512.
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("x", 1) == 1) {
    }
    // Success means that the last single byte was refused with an error. The filler file stays
    // behind, so the disk is still full when the caller writes.
    return filler.error() != QFileDevice::NoError;
}

// What may stand under the settings file's name, or on the way to it.
enum class Under {
    NullDevice,
    LinkToNullDevice,
    LinkToZeroDevice,
    NamedPipe,
    Socket,
    Folder,
    // Has a size of 200 MiB but no content, so it takes almost no room on disk and tests that the
    // size alone leads to the refusal.
    SparseHugeFile,
    FileOneByteOverTheLimit,
    FileAtTheLimit,
    ForeignLinkInStickyFolder,
    OwnLinkInStickyFolder,
    ForeignLinkedFolderInStickyFolder,
    LinkedFolder,
    // The folder that the link leads into exists, but the file does not yet: a read finds
    // defaults, and the first write has to create the file there.
    DanglingLink,
    ForeignLinkInForeignFolder,
};

// The folder that the superuser prepared for a child run as nobody.
const char *const preparedVariable = "RV61_TEST_PREPARED";

// A user that owns nothing here and runs nothing.
constexpr uid_t strangerId = 4321;
// The files prepared for a child that runs as nobody are given to this id, so it has to be the one
// that the child runs with.
constexpr uid_t nobodyId = 65534;

// Major number 1 is Linux's group of memory devices, in which minor 3 is the null device and 5 the
// zero device. Making a device node needs the superuser.
bool makeDevice(const QString &path, unsigned minorNumber)
{
    return mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, minorNumber)) == 0;
}

// The target is stored as text, so a relative one counts from the link's own folder: "null" for
// root/f/RV61ini.txt means root/f/null. lchown() changes the link itself; chown() would change the
// file it leads to, or fail for a dangling link. The owner's number also serves as the group.
bool makeLink(const QString &target, const QString &link, uid_t owner)
{
    const QByteArray encoded = QFile::encodeName(link);
    return symlink(QFile::encodeName(target).constData(), encoded.constData()) == 0 &&
           lchown(encoded.constData(), owner, owner) == 0;
}

// bind() is what creates the socket's file, and closing the descriptor does not remove it, so the
// name stays for the test to find.
bool makeSocket(const QString &path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // With >= one byte stays free for the ending NUL, which is already there because address
    // starts out as zeros. A longer path makes the setup fail rather than bind to a shortened
    // name.
    if (size_t(encoded.size()) >= sizeof address.sun_path)
        return false;
    std::copy(encoded.begin(), encoded.end(), address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    // When socket() failed this closes -1, which only returns an error.
    close(fd);
    return bound;
}

// Used instead of QFile::setPermissions() because Qt's flags have no sticky bit, which modes such
// as 01777 need. Unlike the mode given when a file is made, chmod() is not narrowed by the umask.
bool setMode(const QString &path, mode_t mode)
{
    return chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Follows links, unlike the lchown() in makeLink(), and uses the owner's number for the group too.
// Giving a file to someone else needs the superuser.
bool giveTo(const QString &path, uid_t owner)
{
    return chown(QFile::encodeName(path).constData(), owner, owner) == 0;
}

// Makes what the row puts under root + "/f/RV61ini.txt". Files that the
// settings may go to belong to user, who runs the program.
bool setUp(Under under, const QString &root, uid_t user)
{
    // Whatever the row, root/other gets a file with k=mine, to which several of the links lead.
    // The value tells a test that a link was followed.
    const QString folder = root + QStringLiteral("/f");
    const QString path = folder + QStringLiteral("/RV61ini.txt");
    const QString other = root + QStringLiteral("/other");
    // In these two rows "f" is itself a link made further down, so no folder may take that name
    // first.
    const bool plainFolder =
        under != Under::LinkedFolder && under != Under::ForeignLinkedFolderInStickyFolder;
    if (!QDir().mkdir(other) ||
        !writeFile(other + QStringLiteral("/RV61ini.txt"), "[S]\nk=mine\n") ||
        !giveTo(other, user) || !giveTo(other + QStringLiteral("/RV61ini.txt"), user) ||
        (plainFolder && (!QDir().mkdir(folder) || !giveTo(folder, user))))
        return false;
    // Only holds the path until it is opened. It is declared ahead of the switch because a later
    // case label may not jump past its construction.
    QFile bigFile(path);
    switch (under) {
    case Under::NullDevice:
        return makeDevice(path, 3);
    case Under::LinkToNullDevice:
        return makeDevice(folder + QStringLiteral("/null"), 3) &&
               makeLink(QStringLiteral("null"), path, user);
    case Under::LinkToZeroDevice:
        return makeDevice(folder + QStringLiteral("/zero"), 5) &&
               makeLink(QStringLiteral("zero"), path, user);
    case Under::NamedPipe:
        return mkfifo(QFile::encodeName(path).constData(), 0666) == 0;
    case Under::Socket:
        return makeSocket(path);
    case Under::Folder:
        return QDir().mkdir(path);
    case Under::SparseHugeFile:
        // resize() only sets the length and leaves a hole, so no 200 MiB are written.
        return bigFile.open(QIODevice::WriteOnly) && bigFile.resize(200 * 1024 * 1024);
    case Under::FileOneByteOverTheLimit:
    case Under::FileAtTheLimit: {
        QByteArray text = "[S]\r\nk=old\r\n;";
        // The start is 13 bytes long, so 1048576 - 13 - 2 = 1048561 times 'x' and the line end
        // give exactly 1 MiB. The long line is a comment and does not disturb the key. Writing
        // "new" over "old" later keeps the length, so the new text is at the limit too.
        text += QByteArray(1024 * 1024 - text.size() - 2, 'x') + "\r\n";
        return writeFile(path, under == Under::FileAtTheLimit ? text : text + 'x') &&
               giveTo(path, user);
    }
    case Under::ForeignLinkInStickyFolder:
    case Under::OwnLinkInStickyFolder:
        // The folder stays the superuser's: the link is not its owner's.
        return giveTo(folder, 0) && setMode(folder, 01777) &&
               makeLink(QStringLiteral("../other/RV61ini.txt"), path,
                        under == Under::OwnLinkInStickyFolder ? user : strangerId);
    // Here root itself is the sticky folder and "f" the stranger's link to "other", so it is the
    // way to the file that has to be judged, not its last name.
    case Under::ForeignLinkedFolderInStickyFolder:
        return setMode(root, 01777) && makeLink(QStringLiteral("other"), folder, strangerId);
    case Under::LinkedFolder:
        return makeLink(QStringLiteral("other"), folder, user);
    case Under::ForeignLinkInForeignFolder:
        // The user's link leads into a folder in a sticky folder open to all,
        // gone after a reboot; another user made it again, open to all, with
        // a link of their own that leads to a file of the user's.
        return setMode(root, 01777) && QDir().mkdir(root + QStringLiteral("/cfg")) &&
               giveTo(root + QStringLiteral("/cfg"), strangerId) &&
               setMode(root + QStringLiteral("/cfg"), 0777) &&
               makeLink(QStringLiteral("../other/RV61ini.txt"),
                        root + QStringLiteral("/cfg/RV61ini.txt"), strangerId) &&
               makeLink(QStringLiteral("../cfg/RV61ini.txt"), path, user);
    // The folder "dotfiles" is made without a file in it. A write must end up there and leave the
    // link a link.
    case Under::DanglingLink:
        return QDir().mkdir(root + QStringLiteral("/dotfiles")) &&
               giveTo(root + QStringLiteral("/dotfiles"), user) &&
               makeLink(QStringLiteral("../dotfiles/RV61ini.txt"), path, user);
    }
    // Every enumerator returns above; this is for a value that is none of them.
    return false;
}

// Everything under root as it stands: names, kinds, owners, modes, link
// texts and the content of small files.
QStringList snapshotOf(const QString &root)
{
    // QDir::System is needed to list devices, pipes, sockets and dangling links. Without
    // FollowSymlinks the iterator lists a linked folder as one entry and does not go into it, so
    // its content is not listed twice.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // An attempt to read or write may leave the lock file behind, and that is no change to
        // what the test prepared.
        if (it.fileName() == lockFileName)
            continue;
        struct stat status;
        // lstat() describes a link itself, with its own owner, where stat() would describe its
        // target and miss a link replaced by a plain file of the same content.
        if (lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        // Only a regular file is opened here, since opening a pipe would wait for a writer. A file
        // of 4096 bytes or more is compared by its size and not its content. For anything that is
        // not a link symLinkTarget() is empty.
        const QByteArray content = status.st_size < 4096 && S_ISREG(status.st_mode)
                                       ? readFile(path)
                                       : QFile::symLinkTarget(path).toUtf8();
        // The mode is in octal and includes the kind of file. A regular file of mode 0644 that
        // belongs to the superuser and holds "[S]\nk=mine\n" gives "/other/RV61ini.txt 100644 0 0
        // 11 5b535d0a..." The content is in hexadecimal so that its line ends and raw bytes cannot
        // blur the entry.
        entries.append(QStringLiteral("%1 %2 %3 %4 %5 %6")
                           .arg(path.mid(root.size()))
                           .arg(status.st_mode, 0, 8)
                           .arg(status.st_uid)
                           .arg(status.st_rdev)
                           .arg(status.st_size)
                           .arg(QString::fromLatin1(content.toHex())));
    }
    // The iterator promises no order, so two snapshots could differ without this although nothing
    // had changed.
    entries.sort();
    return entries;
}

// Works on its own copy of the list. The blank after the path ends the name, so "f/RV61ini.txt"
// does not also drop an entry whose name merely starts that way; the slash before it is how
// snapshotOf() begins each path.
QStringList withoutEntry(QStringList entries, const QString &relativePath)
{
    entries.removeIf([&](const QString &entry) {
        return entry.startsWith(QLatin1Char('/') + relativePath + QLatin1Char(' '));
    });
    return entries;
}

// A child of the test that runs one row again, for what a test cannot undo
// in its own process.
struct ChildRun
{
    // False when the child could not be started or ran out of time; the other members then say
    // nothing about the test.
    bool finished = false;
    // Ended by a signal. Qt's exit code has no meaning then, so callers test this before exitCode.
    bool crashed = false;
    int exitCode = -1;
    QString output;
};

// Runs the current row again in a child with variable set to value,
// through the command in front when there is one.
ChildRun runCurrentRowAgain(const char *variable, const QString &value,
                            const QStringList &inFront = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), value);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString row =
        QStringLiteral("%1:%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                    QString::fromUtf8(QTest::currentDataTag()));
    // The list starts with the program to run: the first word of inFront when there is one, such
    // as strace, and otherwise the test program itself. The test program and its row come last, as
    // arguments of the command in front.
    QStringList command = inFront + QStringList{QCoreApplication::applicationFilePath(), row};
    // start() takes its second parameter by reference, so it sees the list without the program
    // name whichever of the two arguments is evaluated first.
    child.start(command.takeFirst(), command);
    ChildRun run;
    run.finished = child.waitForFinished(120000);
    run.crashed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

// A child that finds fallocate() refused, as on file systems that have none.
const char *const noFallocateVariable = "RV61_TEST_NO_FALLOCATE";

// A child that finds the file system acts like vfat (actLikeVfat()), its
// value the error with which modes and owners are refused.
const char *const noModesVariable = "RV61_TEST_NO_MODES";

// A child that finds folders cannot be locked, as on NFS.
const char *const noFlockVariable = "RV61_TEST_NO_FLOCK";

// From here on, this thread's calls of the system call number fail with error.
bool refuseSystemCall(unsigned number, unsigned error)
{
    // The four steps load the number of the call, compare it, and either fall through to the
    // refusal or skip one step to the permission. With flock and ENOLCK, a flock() never runs and
    // returns -1 with errno ENOLCK, and other calls go through. The error travels in the low bits
    // of the filter's result.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    // Without the first prctl() a process that lacks privileges may not install a filter. A filter
    // cannot be taken off again and is inherited by programs started later, which is why the tests
    // call this only in a child that runs a single row.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// From here on, this thread finds what vfat offers: no extended attributes,
// so no access control lists, and modes and owners that cannot be changed,
// refused with the error of the child's variable: the kernel's vfat says
// EPERM, FUSE file systems ENOSYS, others EOPNOTSUPP.
bool actLikeVfat()
{
    // Every call adds one more filter, and the kernel takes the strictest answer of them all, so
    // earlier refusals stay in force. Only the calls that take a descriptor are refused: setMode()
    // works by path and can still prepare a file's mode afterwards.
    for (const unsigned call : {__NR_fgetxattr, __NR_fsetxattr, __NR_flistxattr}) {
        if (!refuseSystemCall(call, EOPNOTSUPP))
            return false;
    }
    // A missing or unreadable number gives 0. That must count as failure, because a filter with
    // error 0 would make the refused calls appear to succeed.
    const auto error = unsigned(qEnvironmentVariableIntValue(noModesVariable));
    return error != 0 && refuseSystemCall(__NR_fchmod, error) &&
           refuseSystemCall(__NR_fchown, error);
}

// Holds a lock on the lock file that stands in where folders cannot be locked.
int holdLockFile(const QString &path)
{
    // The length in the lock stays 0, which means to the end of the file, however long it grows.
    // F_SETLKW waits without limit for another holder. A record lock belongs to the process and is
    // gone once the process closes any descriptor of that file, so the caller keeps the returned
    // one open for as long as the lock is needed and closes it to let go.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0600);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fd >= 0 && fcntl(fd, F_SETLKW, &whole) == 0 ? fd : -1;
}

// The header with the file's name, owner and group is left out, so the texts from before and after
// a save can be compared as they are. When getfacl cannot run the result is empty, which callers
// have to check.
QString accessControlListOf(const QString &path)
{
    QProcess getfacl;
    getfacl.start(QStringLiteral("getfacl"),
                  {QStringLiteral("--omit-header"), QStringLiteral("--absolute-names"), path});
    getfacl.waitForFinished(60000);
    return QString::fromLocal8Bit(getfacl.readAllStandardOutput());
}

// execute() waits for the end and returns a negative number when setfacl cannot be started, so a
// missing tool counts as failure.
bool setAccessControlList(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("setfacl"), arguments) == 0;
}

// A child that is to close once, or many times over, on the given file.
const char *const closerVariable = "RV61_TEST_CLOSER";

// The settings of two copies of the program, of different lengths, so that
// interleaved writes would leave bytes of one in the other.
ProgramSettings closingSettings(bool first)
{
    // No value is shared between the two copies: the numbers are 1 to 4 against 5 to 8, and the
    // first line is 300 bytes against one. A file with parts of both therefore matches neither
    // text.
    ProgramSettings settings;
    settings.left = first ? 1 : 5;
    settings.top = first ? 2 : 6;
    settings.width = first ? 3 : 7;
    settings.height = first ? 4 : 8;
    settings.firstLine = first ? QByteArray(300, 'a') : QByteArray("b");
    settings.prefixSecondLine = first ? "A long prefix of the first copy-" : "B-";
    return settings;
}

// What a close with these settings writes onto an empty file.
QByteArray closeText(const ProgramSettings &settings)
{
    // The expected text comes from IniFile itself, written in a folder of its own, so the
    // comparison later tests only for mixing and not for the format. A failure gives an empty
    // text, which the caller has to rule out.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RV61ini.txt"));
    IniFile ini;
    if (!ini.open(path) || !settings.writeTo(ini))
        return {};
    return readFile(path);
}

} // namespace

// The macro specialises a template of Qt's and must stand outside any namespace, which is why the
// unnamed one is closed before it and opened again after. It lets addColumn() and QFETCH carry the
// enumeration.
Q_DECLARE_METATYPE(Obstacle)

namespace {

// The error with which the file system refuses modes and owners, for the
// obstacles that stand for such a file system.
std::optional<int> modeErrorOf(Obstacle obstacle)
{
    // The number goes to the child as text in its environment, and the reasons listed for these
    // rows are the system's wording for it, such as "Operation not permitted" for EPERM.
    switch (obstacle) {
    case Obstacle::ModesRefusedForWriteOnlyFile:
        return EPERM;
    case Obstacle::ModesUnimplementedForWriteOnlyFile:
        return ENOSYS;
    case Obstacle::ModesUnsupportedForWriteOnlyFile:
        return EOPNOTSUPP;
    default:
        // No value means that the row needs no child with refused calls.
        return std::nullopt;
    }
}

} // namespace
Q_DECLARE_METATYPE(Under)

class IniFileTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls private slots as tests in the order they are declared here. A slot whose name
    // ends in _data is no test itself: it is called first to fill the table that the slot of the
    // same name goes through.
    void readText_data();
    void readText();
    void readInteger_data();
    void readInteger();
    void missingFileReadsDefaultsAndIsNotCreated();
    void update_data();
    void update();
    void writeInteger_data();
    void writeInteger();
    void valueWrittenBackWithItsBytes_data();
    void valueWrittenBackWithItsBytes();
    void unreadableFile_data();
    void unreadableFile();
    void failedWriteKeepsOldContent_data();
    void failedWriteKeepsOldContent();
    void rewriteKeepsNamesOwnerAndAccess_data();
    void rewriteKeepsNamesOwnerAndAccess();
    void unreadableWriteRefused_data();
    void unreadableWriteRefused();
    void permissionsKept_data();
    void permissionsKept();
    void rewriteReplacesFileWhole();
    void whatStandsUnderTheName_data();
    void whatStandsUnderTheName();
    void accessNeverWidened_data();
    void accessNeverWidened();
    void anotherCopyHoldingTheFileIsWaitedForThenReported_data();
    void anotherCopyHoldingTheFileIsWaitedForThenReported();
    void killAtEachStepLeavesAWholeFile_data();
    void killAtEachStepLeavesAWholeFile();
    void twoCopiesClosingAtOnceNeverInterleave_data();
    void twoCopiesClosingAtOnceNeverInterleave();
};

// The values of a row are matched to the columns by position, so they have to be streamed in the
// order in which the columns are added.
void IniFileTest::readText_data()
{
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QByteArray("[BookPlate]\r\nFirstLine=Quorbin\r\n")
                           << QByteArray("BookPlate") << QByteArray("FirstLine")
                           << QByteArray("Quorbin");
    QTest::newRow("section name in other case")
        << QByteArray("[bookPLATE]\r\nFirstLine=Quorbin\r\n") << QByteArray("BookPlate")
        << QByteArray("FirstLine") << QByteArray("Quorbin");
    QTest::newRow("key name in other case")
        << QByteArray("[BookPlate]\r\nfirstline=Quorbin\r\n") << QByteArray("BookPlate")
        << QByteArray("FirstLine") << QByteArray("Quorbin");
    // 0xC9 and 0xE9 are the capital and small letter of one pair in Latin-1. The file's encoding
    // is not known, so only ASCII letters are folded and these two keys stay different.
    QTest::newRow("no case folding beyond ASCII")
        << QByteArray("[S]\r\nK\xC9Y=upper\r\n") << QByteArray("S") << QByteArray("k\xE9y")
        << fallback;
    QTest::newRow("first of two keys") << QByteArray("[S]\r\nk=first\r\nK=second\r\n")
                                       << QByteArray("S") << QByteArray("k") << QByteArray("first");
    QTest::newRow("first of two sections")
        << QByteArray("[S]\r\nk=first\r\n[s]\r\nk=second\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("first");
    // The search ends with the first section of the name, even when the key is missing there;
    // sections of the same name are not merged. update_data() has the matching rule for writing.
    QTest::newRow("key only in second section of that name")
        << QByteArray("[S]\r\na=1\r\n[S]\r\nk=second\r\n") << QByteArray("S") << QByteArray("k")
        << fallback;
    // Blanks are stripped around the whole line but not inside the brackets, so this section is "
    // BookPlate " and has to be asked for by that name, as in the next row.
    QTest::newRow("blanks in brackets belong to the name")
        << QByteArray("[ BookPlate ]\r\nFirstLine=Quorbin\r\n") << QByteArray("BookPlate")
        << QByteArray("FirstLine") << fallback;
    QTest::newRow("section named with its blanks")
        << QByteArray("[ BookPlate ]\r\nFirstLine=Quorbin\r\n") << QByteArray(" BookPlate ")
        << QByteArray("FirstLine") << QByteArray("Quorbin");
    QTest::newRow("value containing =") << QByteArray("[S]\r\nk=a=b = c\r\n") << QByteArray("S")
                                        << QByteArray("k") << QByteArray("a=b = c");
    QTest::newRow("empty value is empty, not default")
        << QByteArray("[S]\r\nk=\r\n") << QByteArray("S") << QByteArray("k") << QByteArray("");
    // Stripping stops at the first character that is no blank, so the two blanks between the words
    // stay.
    QTest::newRow("blanks around key and value")
        << QByteArray("[S]\r\n  k \t=   two  words \t\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("two  words");
    // The bytes 0x01, 0x1F, 0x1A and 0x7F at the ends of a line or value are dropped just as
    // blanks are.
    QTest::newRow("control characters around line")
        << QByteArray("\x01[S]\x1F\r\n\x7Fk=v\x1A\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("v");
    // 0xA0 is a no-break space in Latin-1 but may be part of another character elsewhere, so it
    // stays in the value.
    QTest::newRow("bytes above 0x7F are not blanks")
        << QByteArray("[S]\r\nk=\xA0v\xA0\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("\xA0v\xA0");
    QTest::newRow("missing key") << QByteArray("[S]\r\nother=1\r\n") << QByteArray("S")
                                 << QByteArray("k") << fallback;
    QTest::newRow("missing section")
        << QByteArray("[T]\r\nk=1\r\n") << QByteArray("S") << QByteArray("k") << fallback;
    QTest::newRow("empty file") << QByteArray("") << QByteArray("S") << QByteArray("k") << fallback;
    QTest::newRow("comment is no key")
        << QByteArray("[S]\r\n;k=commented\r\n") << QByteArray("S") << QByteArray("k") << fallback;
    QTest::newRow("indented comment is no key") << QByteArray("[S]\r\n  ; k=commented\r\n")
                                                << QByteArray("S") << QByteArray("k") << fallback;
    QTest::newRow("key before first section is ignored")
        << QByteArray("k=early\r\n[S]\r\nx=1\r\n") << QByteArray("S") << QByteArray("k")
        << fallback;
    QTest::newRow("line without = is no key")
        << QByteArray("[S]\r\nk\r\n") << QByteArray("S") << QByteArray("k") << fallback;
    QTest::newRow("LF line ends") << QByteArray("[S]\nk=lf\n") << QByteArray("S") << QByteArray("k")
                                  << QByteArray("lf");
    QTest::newRow("CR line ends") << QByteArray("[S]\rk=cr\r") << QByteArray("S") << QByteArray("k")
                                  << QByteArray("cr");
    // Any of CR, LF and CR LF ends a line, also when they alternate, and the last line counts
    // without an end.
    QTest::newRow("mixed line ends, none at the end")
        << QByteArray("[T]\rx=1\n\r\n[S]\r\nj=2\nk=mixed") << QByteArray("S") << QByteArray("k")
        << QByteArray("mixed");
    QTest::newRow("non-UTF-8 bytes")
        << QByteArray("[S]\r\nk=\xE9t\xE9 \x93q\x94 \xFF\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("\xE9t\xE9 \x93q\x94 \xFF");
    // Unless the three bytes are skipped, the first line does not start with "[" and is no header,
    // and the key below it belongs to no section.
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF[S]\r\nk=v\r\n")
                                           << QByteArray("S") << QByteArray("k") << QByteArray("v");
}

void IniFileTest::readText()
{
    QFETCH(QByteArray, fileText);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(settingsPath(dir), fileText));

    IniFile ini;
    QVERIFY2(ini.open(settingsPath(dir)), qPrintable(ini.errorString()));
    QCOMPARE(ini.readText(section, key, fallback), expected);
    // Opening and reading must not tidy the file: its line ends and blanks stay until something is
    // written.
    QCOMPARE(readFile(settingsPath(dir)), fileText);
}

// Whatever is not a whole decimal number within the range of int gives the default, rather than a
// number cut short or forced into range.
void IniFileTest::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    const int width = 590; // the default passed to every read
    QTest::newRow("positive") << QByteArray("42") << 42;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("negative") << QByteArray("-7") << -7;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("minus zero") << QByteArray("-0") << 0;
    // Leading zeros do not make the number octal, and the count of digits is no measure of its
    // size.
    QTest::newRow("leading zeros") << QByteArray("000000000000812") << 812;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    // Written as a long long because 2147483648 does not fit an int and the minus sign is applied
    // after the literal is read.
    QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483648LL);
    // Must not wrap round to -2147483648.
    QTest::newRow("one above largest") << QByteArray("2147483648") << width;
    QTest::newRow("one below smallest") << QByteArray("-2147483649") << width;
    // Too large for 64 bits as well, so a conversion through a wider type has to notice its own
    // overflow.
    QTest::newRow("far out of range") << QByteArray("99999999999999999999999") << width;
    QTest::newRow("blanks around") << QByteArray("  640\t") << 640;
    QTest::newRow("empty") << QByteArray("") << width;
    QTest::newRow("word") << QByteArray("wide") << width;
    QTest::newRow("decimal fraction") << QByteArray("590.5") << width;
    QTest::newRow("decimal comma") << QByteArray("590,5") << width;
    QTest::newRow("hexadecimal") << QByteArray("0x24E") << width;
    // Neither 5 nor 500: the text has to be a number up to its end, or the default is taken.
    QTest::newRow("exponent") << QByteArray("5e2") << width;
    QTest::newRow("trailing letter") << QByteArray("12px") << width;
    QTest::newRow("blank inside") << QByteArray("1 2") << width;
    QTest::newRow("sign only") << QByteArray("-") << width;
    QTest::newRow("two signs") << QByteArray("+-5") << width;
    QTest::newRow("blank after sign") << QByteArray("- 5") << width;
    // These six bytes are the UTF-8 form of the fullwidth digits 1 and 2. Only ASCII digits count.
    QTest::newRow("fullwidth digits") << QByteArray("\xEF\xBC\x91\xEF\xBC\x92") << width;
}

void IniFileTest::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The value goes through the file, not straight into the conversion, so the row with blanks
    // also passes the stripping that reading does.
    QVERIFY(writeFile(settingsPath(dir), "[WindowPosnEtc]\r\nWidth=" + value + "\r\n"));

    IniFile ini;
    QVERIFY2(ini.open(settingsPath(dir)), qPrintable(ini.errorString()));
    QCOMPARE(ini.readInteger("WindowPosnEtc", "Width", 590), expected);
}

void IniFileTest::missingFileReadsDefaultsAndIsNotCreated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    IniFile ini;
    // A missing file is no error: it opens as if it were empty, and the defaults below come back
    // unchanged, including a negative one.
    QVERIFY2(ini.open(settingsPath(dir)), qPrintable(ini.errorString()));
    QCOMPARE(ini.readInteger("WindowPosnEtc", "Left", 20), 20);
    QCOMPARE(ini.readInteger("WindowPosnEtc", "Height", -515), -515);
    QCOMPARE(ini.readText("BookPlate", "FirstLine", "From the library of Quorbin"),
             QByteArray("From the library of Quorbin"));
    // Neither opening nor reading may create the settings file. A lock file would not show here,
    // since entriesOf() leaves it out.
    QCOMPARE(entriesOf(dir.path()), QStringList());
}

// Each row writes one key and gives the whole file expected afterwards. A write puts the entire
// file into its normal form, so lines that were not touched may change in blanks, line ends and
// empty lines, but not in content or order.
void IniFileTest::update_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("empty file") << QByteArray("") << QByteArray("S") << QByteArray("k")
                                << QByteArray("v") << QByteArray("[S]\r\nk=v\r\n");
    QTest::newRow("in place, keeping the key's case")
        << QByteArray("[WindowPosnEtc]\r\nleft=5\r\nTop=7\r\n") << QByteArray("WindowPosnEtc")
        << QByteArray("Left") << QByteArray("9")
        << QByteArray("[WindowPosnEtc]\r\nleft=9\r\nTop=7\r\n");
    QTest::newRow("in place, keeping the section's case")
        << QByteArray("[WINDOWposnetc]\r\nLeft=5\r\n") << QByteArray("WindowPosnEtc")
        << QByteArray("Left") << QByteArray("9") << QByteArray("[WINDOWposnetc]\r\nLeft=9\r\n");
    // "End of its section" means after the last line that is not empty, here the comment, and
    // before the empty line that separates the sections. The section is asked for as "a" and found
    // as "[A]".
    QTest::newRow("new key at the end of its section")
        << QByteArray("[A]\r\nx=1\r\n;about A\r\n\r\n[B]\r\ny=2\r\n") << QByteArray("a")
        << QByteArray("z") << QByteArray("3")
        << QByteArray("[A]\r\nx=1\r\n;about A\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
    QTest::newRow("new section at the end")
        << QByteArray("[A]\r\nx=1\r\n") << QByteArray("B") << QByteArray("y") << QByteArray("2")
        << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    QTest::newRow("first of two keys updated")
        << QByteArray("[S]\r\nk=1\r\nK=2\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("3") << QByteArray("[S]\r\nk=3\r\nK=2\r\n");
    // The key exists only in the second section, but a read looks in the first one alone. Changing
    // the second would leave the new value unreadable, so the first gets the key.
    QTest::newRow("first of two sections updated")
        << QByteArray("[S]\r\na=1\r\n[s]\r\nk=2\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("3") << QByteArray("[S]\r\na=1\r\nk=3\r\n\r\n[s]\r\nk=2\r\n");
    QTest::newRow("blanks in brackets make another section")
        << QByteArray("[ BookPlate ]\r\nFirstLine=Old\r\n") << QByteArray("BookPlate")
        << QByteArray("FirstLine") << QByteArray("New")
        << QByteArray("[ BookPlate ]\r\nFirstLine=Old\r\n\r\n[BookPlate]\r\nFirstLine=New\r\n");
    QTest::newRow("unknown sections, keys and comments kept in order")
        << QByteArray("[Mine]\r\n; note\r\na=1\r\n[S]\r\nb=2\r\n;x\r\nk=old\r\nc=3\r\n[Z]\r\n")
        << QByteArray("S") << QByteArray("k") << QByteArray("new")
        << QByteArray(
               "[Mine]\r\n; note\r\na=1\r\n\r\n[S]\r\nb=2\r\n;x\r\nk=new\r\nc=3\r\n\r\n[Z]\r\n");
    // Empty lines among the comments at the top go, and none is put between them and the first
    // header, unlike between two sections.
    QTest::newRow("comments before the first section come first")
        << QByteArray("; one\r\n\r\n;two\r\n\r\n[S]\r\nk=1\r\n") << QByteArray("S")
        << QByteArray("k") << QByteArray("2") << QByteArray("; one\r\n;two\r\n[S]\r\nk=2\r\n");
    QTest::newRow("comments only, then a new section")
        << QByteArray(";only\n") << QByteArray("S") << QByteArray("k") << QByteArray("v")
        << QByteArray(";only\r\n[S]\r\nk=v\r\n");
    // A line without "=" and a bracket that is not closed have no meaning but are kept. "[broken"
    // starts no section, so the k=1 after it still belongs to S and is the key that changes.
    QTest::newRow("other lines kept where they stood")
        << QByteArray("stray text\r\nx=before\r\n[S]\r\nno equals sign\r\n[broken\r\nk=1\r\n")
        << QByteArray("S") << QByteArray("k") << QByteArray("2")
        << QByteArray("stray text\r\nx=before\r\n[S]\r\nno equals sign\r\n[broken\r\nk=2\r\n");
    QTest::newRow("empty lines become one between sections, none after the last")
        << QByteArray("\r\n\r\n[A]\r\n\r\n\r\nx=1\r\n\r\n\r\n[B]\r\n\r\n\r\n") << QByteArray("B")
        << QByteArray("y") << QByteArray("2") << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    // The closing LF CR is not a pair: the LF ends the line and the CR an empty one after it,
    // which is dropped at the end of the file.
    QTest::newRow("LF, CR and mixed ends become CR LF")
        << QByteArray("[A]\nx=1\r[B]\r\ny=2\n\r") << QByteArray("A") << QByteArray("x")
        << QByteArray("9") << QByteArray("[A]\r\nx=9\r\n\r\n[B]\r\ny=2\r\n");
    // Key, value and line are stripped each at their ends, so "k \t= \x02v\x7F" becomes "k=v". The
    // blank inside the comment stays.
    QTest::newRow("blanks and control characters stripped")
        << QByteArray(" \t[S] \x01\r\n  k \t= \x02v\x7F \r\n  ; c \r\n") << QByteArray("S")
        << QByteArray("j") << QByteArray("w") << QByteArray("[S]\r\nk=v\r\n; c\r\nj=w\r\n");
    // The first "=" separates key and value, so "j==c=" reads back as "=c=".
    QTest::newRow("value with = kept, and written")
        << QByteArray("[S]\r\nk=a=b\r\n") << QByteArray("S") << QByteArray("j") << QByteArray("=c=")
        << QByteArray("[S]\r\nk=a=b\r\nj==c=\r\n");
    QTest::newRow("empty value kept, and written")
        << QByteArray("[S]\r\nk=\r\n") << QByteArray("S") << QByteArray("j") << QByteArray("")
        << QByteArray("[S]\r\nk=\r\nj=\r\n");
    QTest::newRow("non-UTF-8 bytes kept, and written")
        << QByteArray("[S]\r\nk=\xE9t\xE9\r\n") << QByteArray("S") << QByteArray("j")
        << QByteArray("\xFF\xFE\x80") << QByteArray("[S]\r\nk=\xE9t\xE9\r\nj=\xFF\xFE\x80\r\n");
    // The empty first line would normally be dropped. That would move the three bytes to the start
    // of the file, where they count as a byte-order mark, and the line would turn into a header.
    // So the empty line stays, the line remains text before the first section, and a new [S] is
    // added at the end.
    QTest::newRow("byte-order mark's bytes on a later line stay off the start")
        << QByteArray("\r\n\xEF\xBB\xBF[S]\r\nk=1\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("2") << QByteArray("\r\n\xEF\xBB\xBF[S]\r\nk=1\r\n[S]\r\nk=2\r\n");
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xEF\xBB\xBF[S]\nk=1\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("2") << QByteArray("\xEF\xBB\xBF[S]\r\nk=2\r\n");
    // Writing a value that is already there is still a write, which also changes the line ends and
    // the blanks around "=".
    QTest::newRow("same value still normalises the file")
        << QByteArray("[S]\nk = 1\n") << QByteArray("S") << QByteArray("k") << QByteArray("1")
        << QByteArray("[S]\r\nk=1\r\n");
}

void IniFileTest::update()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    QVERIFY(writeFile(path, original));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeText(section, key, value), qPrintable(ini.errorString()));
    QCOMPARE(readFile(path), written);
    // The object answers from its own copy after a write, so this checks that its memory moved
    // along with the file.
    QCOMPARE(ini.readText(section, key, fallback), value);

    // The first object lets go before a second one opens the same path. The second has only the
    // bytes on disk to go by, so this shows that the written text also reads back.
    ini.release();
    IniFile reopened;
    QVERIFY2(reopened.open(path), qPrintable(reopened.errorString()));
    QCOMPARE(reopened.readText(section, key, fallback), value);
}

void IniFileTest::writeInteger_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("zero") << 0 << QByteArray("0");
    QTest::newRow("positive") << 590 << QByteArray("590");
    QTest::newRow("negative") << -20 << QByteArray("-20");
    QTest::newRow("largest") << 2147483647 << QByteArray("2147483647");
    QTest::newRow("smallest") << int(-2147483648LL) << QByteArray("-2147483648");
}

void IniFileTest::writeInteger()
{
    QFETCH(int, value);
    QFETCH(QByteArray, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    QVERIFY(writeFile(path, "[WindowPosnEtc]\r\nLeft=20\r\n"));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeInteger("WindowPosnEtc", "Left", value), qPrintable(ini.errorString()));
    // Only the number differs from the original, which is in normal form already.
    QCOMPARE(readFile(path), "[WindowPosnEtc]\r\nLeft=" + written + "\r\n");

    ini.release();
    IniFile reopened;
    QVERIFY2(reopened.open(path), qPrintable(reopened.errorString()));
    // The default 20 is not among the values written, so a number that got lost on the way would
    // show.
    QCOMPARE(reopened.readInteger("WindowPosnEtc", "Left", 20), value);
}

// A value goes back to the file with the bytes it was read with, whatever
// its encoding.
void IniFileTest::valueWrittenBackWithItsBytes_data()
{
    // Several of these values are not valid UTF-8. Passing them through a QString as UTF-8 would
    // replace such bytes, and the file would come back changed.
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("Latin-1") << QByteArray("Biblioth\xE8que de Qu\xF6rbin");
    QTest::newRow("Windows-1252 quotes") << QByteArray("\x93Quorbin\x94 \x80 5");
    QTest::newRow("UTF-8") << QByteArray("Biblioth\xC3\xA8que \xE2\x80\x94 Qu\xC3\xB6rbin");
    QTest::newRow("invalid UTF-8") << QByteArray("\xFF\xFE\xC3(\xA0\xA1");
    QTest::newRow("no-break spaces at the ends") << QByteArray("\xA0Quorbin\xA0");
    // The length is given because the constructor would otherwise stop at the NUL: four letters,
    // the NUL and three letters make 8.
    QTest::newRow("NUL inside") << QByteArray("Quor\0bin", 8);
}

void IniFileTest::valueWrittenBackWithItsBytes()
{
    QFETCH(QByteArray, value);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    // This text is in normal form, so writing back what was read must give the same file byte for
    // byte.
    const QByteArray original = "[BookPlate]\r\nFirstLine=" + value + "\r\n";
    QVERIFY(writeFile(path, original));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    const QByteArray read = ini.readText("BookPlate", "FirstLine", fallback);
    QCOMPARE(read, value);
    QVERIFY2(ini.writeText("BookPlate", "FirstLine", read), qPrintable(ini.errorString()));
    QCOMPARE(readFile(path), original);
}

void IniFileTest::unreadableFile_data()
{
    QTest::addColumn<bool>("directory");

    QTest::newRow("directory in the file's place") << true;
    QTest::newRow("file without read permission") << false;
}

// A failed open has to make the later write fail as well. Otherwise a file whose content is
// unknown would be replaced by one that holds a single key.
void IniFileTest::unreadableFile()
{
    QFETCH(bool, directory);
    if (!directory)
        RUN_AS_ORDINARY_USER(); // the superuser reads files whatever their permissions

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    const QByteArray original = "[WindowPosnEtc]\r\nLeft=33\r\n";
    if (directory) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("RV61ini.txt")));
        // A directory with something in it shows afterwards that it was neither emptied nor
        // swapped for another.
        QVERIFY(writeFile(path + QStringLiteral("/inside.txt"), original));
    } else {
        QVERIFY(writeFile(path, original));
        // The owner may write but not read, so a write alone would be allowed by the system. The
        // refusal further down has to come from IniFile remembering that it could not read.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    IniFile ini;
    QVERIFY(!ini.open(path));
    QVERIFY2(ini.errorString().contains(QDir::toNativeSeparators(path)),
             qPrintable(ini.errorString()));
    // The file says 33, but nothing of it was read, so the default is returned.
    QCOMPARE(ini.readInteger("WindowPosnEtc", "Left", 20), 20);

    // The content could not be read, so it must not be replaced.
    QVERIFY(!ini.writeInteger("WindowPosnEtc", "Left", 44));
    QVERIFY2(ini.errorString().contains(QDir::toNativeSeparators(path)),
             qPrintable(ini.errorString()));
    QCOMPARE(QFileInfo(path).isDir(), directory);
    if (directory) {
        QCOMPARE(entriesOf(path), QStringList{QStringLiteral("inside.txt")});
    } else {
        // The test needs the right to read the file itself before it can compare the content.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readFile(path), original);
    }
    // The refused write left no temporary file either.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("RV61ini.txt")});
}

void IniFileTest::failedWriteKeepsOldContent_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    // A part of the message that must appear, so that each row also proves that the write failed
    // for the intended cause.
    QTest::addColumn<QString>("reason");

    QTest::newRow("file without write permission")
        << Obstacle::ReadOnlyFile << QStringLiteral("read-only");
    QTest::newRow("directory put in the file's place")
        << Obstacle::DirectoryInFilesPlace << QStringLiteral("directory");
    QTest::newRow("folder removed")
        << Obstacle::MissingFolder << QStringLiteral("No such file or directory");
    // A failing write of the new content, on either way of rewriting.
    QTest::newRow("write fails beyond a size limit")
        << Obstacle::FileSizeLimit << QStringLiteral("File too large");
    QTest::newRow("write fails beyond a size limit, in a folder without write permission")
        << Obstacle::FileSizeLimitInLockedFolder << QStringLiteral("File too large");
    QTest::newRow("full disk") << Obstacle::FullDisk << QStringLiteral("No space left on device");
    // Each named for what stands in the way, not called read-only.
    QTest::newRow("file of another user, mode 0644")
        << Obstacle::OtherUsersFile << QStringLiteral("belongs to another user");
    QTest::newRow("file system made read-only")
        << Obstacle::ReadOnlyFilesystem << QStringLiteral("file system it is on is read-only");
    QTest::newRow("immutable file") << Obstacle::ImmutableFile << QStringLiteral("immutable");
    // Modes that cannot be set (vfat) leave a new file that its owner may
    // read, which the old one did not allow.
    QTest::newRow("file system that refuses modes, write-only file")
        << Obstacle::ModesRefusedForWriteOnlyFile << QStringLiteral("Operation not permitted");
    QTest::newRow("file system without modes (ENOSYS), write-only file")
        << Obstacle::ModesUnimplementedForWriteOnlyFile
        << QStringLiteral("Function not implemented");
    QTest::newRow("file system without modes (EOPNOTSUPP), write-only file")
        << Obstacle::ModesUnsupportedForWriteOnlyFile << QStringLiteral("Operation not supported");
}

// The first half brings a row to where it can run: under another user, on a file system of its own
// or with refused calls. Then the file is opened while all is well, the obstacle is put up, and
// one write must fail. After it the entries of the folder, the permissions, the content and the
// values in memory are compared with those from before.
void IniFileTest::failedWriteKeepsOldContent()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, reason);

    if (obstacle == Obstacle::FileSizeLimitInLockedFolder)
        RUN_AS_ORDINARY_USER(); // the superuser writes into any folder
    if (obstacle == Obstacle::ImmutableFile && !NobodyRun::asSuperuser())
        QSKIP("Only the superuser can make a file immutable");
    const std::optional<int> modeError = modeErrorOf(obstacle);
    if (modeError) {
        // Unset means that this is the parent: it starts the child, takes its result and is done.
        // The child finds the variable set and goes on below.
        if (qEnvironmentVariableIsEmpty(noModesVariable)) {
            const ChildRun run = runCurrentRowAgain(noModesVariable, QString::number(*modeError));
            QVERIFY2(run.finished && !run.crashed && run.exitCode == 0, qPrintable(run.output));
            return;
        }
        QVERIFY(actLikeVfat());
    }
    // These two rows need a file system that the test may fill up or find read-only without harm
    // to the rest of the system.
    const bool ownFilesystem =
        obstacle == Obstacle::FullDisk || obstacle == Obstacle::ReadOnlyFilesystem;
    const QString mounted = qEnvironmentVariable(mountedVariable);
    if (ownFilesystem && mounted.isEmpty()) {
        if (!NobodyRun::asSuperuser())
            QSKIP("Mounting a small filesystem needs the superuser");
        bool refused = false;
        const QString failure = runCurrentRowOnOwnFilesystem(
            obstacle == Obstacle::FullDisk ? smallTmpfs : readOnlyTmpfs, &refused);
        // Looked at first, because a refused mount also leaves a text in failure and would
        // otherwise fail the test instead of skipping it.
        if (refused)
            QSKIP("This system refuses to mount a tmpfs inside a mount namespace");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    // The same bytes that readOnlyTmpfs prints into its file, as that row cannot write them
    // itself. The two have to stay alike.
    const QByteArray original = "; mine\r\n[WindowPosnEtc]\r\nLeft=33\r\n";
    // The superuser's file, in a folder of nobody's, is rewritten by nobody.
    const QString prepared = qEnvironmentVariable(preparedVariable);
    if (obstacle == Obstacle::OtherUsersFile && prepared.isEmpty()) {
        if (!NobodyRun::asSuperuser())
            QSKIP("Only the superuser can give a file to another user");
        QTemporaryDir preparing;
        // A QTemporaryDir is open to its owner alone. Without this, nobody could not pass through
        // it to the folder inside.
        QVERIFY(setMode(preparing.path(), 0755));
        const QString folder = preparing.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/RV61ini.txt"), original));
        QVERIFY(setMode(folder + QStringLiteral("/RV61ini.txt"), 0644));
        // The folder becomes nobody's and the file stays the superuser's. Nobody could therefore
        // make a new file and rename it over the old one, so the refusal has to come from a look
        // at the file's owner.
        QVERIFY(giveTo(folder, nobodyId));
        qputenv(preparedVariable, QFile::encodeName(folder));
        NobodyRun nobody;
        const bool passed = nobody.runCurrentRow();
        // A variable left set would make later rows of this process take themselves for the
        // prepared child.
        qunsetenv(preparedVariable);
        QVERIFY2(passed, qPrintable(nobody.output()));
        return;
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = ownFilesystem ? mounted
                           : obstacle == Obstacle::OtherUsersFile
                               ? prepared
                               : dir.filePath(QStringLiteral("folder"));
    if (!ownFilesystem && obstacle != Obstacle::OtherUsersFile)
        QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/RV61ini.txt");
    // The shell command made one of these files and the superuser the other, before this process
    // came to it.
    const bool madeBefore =
        obstacle == Obstacle::OtherUsersFile || obstacle == Obstacle::ReadOnlyFilesystem;
    // In the row with the directory there is no file at first: the object is opened on a missing
    // file, and the directory takes the name afterwards.
    if (obstacle != Obstacle::DirectoryInFilesPlace && !madeBefore)
        QVERIFY(writeFile(path, original));
    // Checks the starting point, also where another process has prepared it.
    QCOMPARE(readFile(path), obstacle == Obstacle::DirectoryInFilesPlace ? QByteArray() : original);

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));

    // Lets the temporary folder be removed whatever happens below.
    const auto restoreFolder = qScopeGuard([&folder] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    });

    // The obstacle arises after the file was read, as another program or the
    // user may bring it about while the window is open.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    switch (obstacle) {
    case Obstacle::ReadOnlyFile:
        QVERIFY(QFile::setPermissions(path, readOnly));
        break;
    case Obstacle::DirectoryInFilesPlace:
        QVERIFY(QDir().mkdir(path));
        break;
    case Obstacle::MissingFolder:
        // Takes the lock file along with the settings file. entriesOf() gives an empty list for a
        // missing folder, so the comparison of entries still holds.
        QVERIFY(QDir(folder).removeRecursively());
        break;
    case Obstacle::FileSizeLimitInLockedFolder:
        // Leaves the folder readable and passable but not writable, while the file in it can still
        // be written.
        QVERIFY(QFile::setPermissions(folder, readOnly | QFileDevice::ExeOwner));
        break;
    case Obstacle::FileSizeLimit:
        break;
    case Obstacle::FullDisk:
        // Comes after the file was written and opened, so its old content is complete and only the
        // new text finds no room.
        QVERIFY(fillFilesystem(folder));
        break;
    case Obstacle::ModesRefusedForWriteOnlyFile:
    case Obstacle::ModesUnimplementedForWriteOnlyFile:
    case Obstacle::ModesUnsupportedForWriteOnlyFile:
        // Set only after opening, because an ordinary user could not read the file any more.
        QVERIFY(setMode(path, 0200));
        break;
    case Obstacle::OtherUsersFile:
    case Obstacle::ReadOnlyFilesystem:
        break;
    case Obstacle::ImmutableFile:
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
            QSKIP("The file system of the temporary folder cannot mark a file immutable");
        break;
    }
    // Guards run in reverse order of their declaration, so this one lifts the flag before the
    // temporary folder is removed; an immutable file could not be deleted.
    const auto mutableAgain = qScopeGuard([obstacle, &path] {
        if (obstacle == Obstacle::ImmutableFile)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    });
    // Taken after the obstacle is in place, so the filler file or the directory counts as already
    // there and only what the write itself leaves would show.
    const QStringList entriesBefore = entriesOf(folder);
    const QFileDevice::Permissions permissionsBefore = QFile::permissions(path);

    {
        // Lives in a block of its own, so the object is gone before the checks start. It stays
        // empty in the rows that need no limit.
        std::optional<FileSizeLimit> limit;
        if (obstacle == Obstacle::FileSizeLimit ||
            obstacle == Obstacle::FileSizeLimitInLockedFolder)
            QVERIFY(limit.emplace().isSet());
        QVERIFY(!ini.writeInteger("WindowPosnEtc", "Left", 44));
    }
    QVERIFY2(ini.errorString().contains(QDir::toNativeSeparators(path)),
             qPrintable(ini.errorString()));
    QVERIFY2(ini.errorString().contains(reason), qPrintable(ini.errorString()));

    QCOMPARE(entriesOf(folder), entriesBefore);
    QCOMPARE(QFile::permissions(path), permissionsBefore);
    if (obstacle == Obstacle::DirectoryInFilesPlace)
        QVERIFY(QFileInfo(path).isDir());
    else if (obstacle != Obstacle::MissingFolder)
        QCOMPARE(readFile(path), original);
    // The in-memory copy keeps what the file holds.
    QCOMPARE(ini.readInteger("WindowPosnEtc", "Left", 20),
             obstacle == Obstacle::DirectoryInFilesPlace ? 20 : 33);
}

// How the file stands when it is rewritten.
enum class Standing {
    WritableFileInLockedFolder,
    // Two names for one file. Renaming a new file over one of them would leave the other with the
    // old content, so this file has to be rewritten in place.
    SecondName,
    // A new file would first belong to whoever saves, so owner, group and mode have to be carried
    // over.
    OtherOwnerAndGroup,
    UserAttribute,
    SecurityLabel,
    OnRamfs,
    OnVfat,
    ModesRefused,
    ModesUnimplemented,
    ModesUnsupported,
    OnFusefat,
};
Q_DECLARE_METATYPE(Standing)

namespace {

// The same mapping as for Obstacle, for the rows in which the save must succeed although modes
// cannot be set.
std::optional<int> modeErrorOf(Standing standing)
{
    switch (standing) {
    case Standing::ModesRefused:
        return EPERM;
    case Standing::ModesUnimplemented:
        return ENOSYS;
    case Standing::ModesUnsupported:
        return EOPNOTSUPP;
    default:
        return std::nullopt;
    }
}

} // namespace

// Whoever could read or write the file before still can, under every name it
// has, and the file is rewritten even where no new file can be made beside it.
void IniFileTest::rewriteKeepsNamesOwnerAndAccess_data()
{
    QTest::addColumn<Standing>("standing");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("withoutFallocate");

    // The old value "33" has two bytes. These have 26 and one, so a rewrite in place has to let
    // the file grow in some rows and to cut it in others.
    const QByteArray longer = "a longer value than before";
    const QByteArray shorter = "1";
    QTest::newRow("writable file in a folder without write permission")
        << Standing::WritableFileInLockedFolder << longer << false;
    QTest::newRow("file with a second name") << Standing::SecondName << longer << false;
    QTest::newRow("file of another owner and group, mode 0640")
        << Standing::OtherOwnerAndGroup << longer << false;
    // Extended attributes other than the access control list stay with the file.
    QTest::newRow("file with a user attribute") << Standing::UserAttribute << longer << false;
    // The new file gets the old one's label and replaces it whole.
    QTest::newRow("file with a security label") << Standing::SecurityLabel << longer << false;
    // File systems without access control lists; vfat has no owners or
    // modes of its own either.
    QTest::newRow("file on ramfs") << Standing::OnRamfs << longer << false;
    QTest::newRow("file on vfat") << Standing::OnVfat << longer << false;
    // Where the kernel has no vfat, its refusal of fchmod() and fchown():
    // the new file, open to its owner alone, is no wider than the old one.
    QTest::newRow("file system that refuses modes and owners, mode 0600")
        << Standing::ModesRefused << longer << false;
    // FUSE file systems that implement neither, and others that say so.
    QTest::newRow("file system without modes and owners (ENOSYS), mode 0600")
        << Standing::ModesUnimplemented << longer << false;
    QTest::newRow("file system without modes and owners (EOPNOTSUPP), mode 0600")
        << Standing::ModesUnsupported << longer << false;
    // The real one, where this system has FUSE: fusefat refuses with ENOSYS.
    QTest::newRow("file on fusefat") << Standing::OnFusefat << longer << false;
    // Where the file system cannot reserve space (NFS, many FUSE file systems).
    QTest::newRow("file with a second name, no fallocate, shorter text")
        << Standing::SecondName << shorter << true;
    QTest::newRow("file with a second name, no fallocate, longer text")
        << Standing::SecondName << longer << true;
    QTest::newRow("writable file in a folder without write permission, no fallocate, shorter text")
        << Standing::WritableFileInLockedFolder << shorter << true;
}

void IniFileTest::rewriteKeepsNamesOwnerAndAccess()
{
    QFETCH(Standing, standing);
    QFETCH(QByteArray, value);
    QFETCH(bool, withoutFallocate);

    if (standing == Standing::WritableFileInLockedFolder)
        RUN_AS_ORDINARY_USER(); // the superuser writes into any folder
    if (withoutFallocate && qEnvironmentVariableIsEmpty(noFallocateVariable)) {
        // Here the value is only a mark and just must not be empty, while noModesVariable carries
        // the number of the error.
        const ChildRun run = runCurrentRowAgain(noFallocateVariable, QStringLiteral("1"));
        QVERIFY2(run.finished && !run.crashed && run.exitCode == 0, qPrintable(run.output));
        return;
    }
    if (withoutFallocate)
        QVERIFY(refuseSystemCall(__NR_fallocate, EOPNOTSUPP));
    const std::optional<int> modeError = modeErrorOf(standing);
    // The child gets past this, since its variable is set, and refuses the calls for itself below.
    if (modeError && qEnvironmentVariableIsEmpty(noModesVariable)) {
        const ChildRun run = runCurrentRowAgain(noModesVariable, QString::number(*modeError));
        QVERIFY2(run.finished && !run.crashed && run.exitCode == 0, qPrintable(run.output));
        return;
    }
    if (modeError)
        QVERIFY(actLikeVfat());
    if (standing == Standing::OtherOwnerAndGroup && !NobodyRun::asSuperuser())
        QSKIP("Only the superuser can give a file to another user");
    if (standing == Standing::SecurityLabel && !NobodyRun::asSuperuser())
        QSKIP("Without SELinux, only the superuser can set a security label");
    const bool ownFilesystem = standing == Standing::OnRamfs || standing == Standing::OnVfat ||
                               standing == Standing::OnFusefat;
    const QString mounted = qEnvironmentVariable(mountedVariable);
    if (ownFilesystem && mounted.isEmpty()) {
        if (!NobodyRun::asSuperuser())
            QSKIP("Mounting a file system needs the superuser");
        bool refused = false;
        const QString failure =
            runCurrentRowOnOwnFilesystem(standing == Standing::OnVfat      ? vfatImage
                                         : standing == Standing::OnFusefat ? fusefatImage
                                                                           : ramfs,
                                         &refused);
        // The causes particular to FUSE and to the loop device are named first; the general
        // message further down is then left for ramfs.
        if (refused && standing == Standing::OnFusefat)
            QSKIP("This system has no FUSE device (/dev/fuse), or fusefat cannot mount on it");
        if (refused && standing == Standing::OnVfat)
            QSKIP(qPrintable(QStringLiteral("This system cannot mount a vfat image through a loop "
                                            "device: ") +
                             failure.simplified()));
        if (refused)
            QSKIP("This system refuses to mount a ramfs inside a mount namespace");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder of its own below the mount or the temporary folder, so that its permissions can be
    // changed without touching the level above.
    const QString folder = (ownFilesystem ? mounted : dir.path()) + QStringLiteral("/folder");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/RV61ini.txt");
    const QByteArray encodedPath = QFile::encodeName(path);
    QVERIFY(writeFile(path, "[WindowPosnEtc]\r\nLeft=33\r\n"));
    // Lies outside the folder whose entries are compared, yet in the same temporary folder, since
    // a hard link cannot cross file systems.
    const QString secondName = dir.filePath(QStringLiteral("second name"));

    const auto restoreFolder = qScopeGuard([&folder] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    });
    switch (standing) {
    case Standing::WritableFileInLockedFolder:
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    case Standing::SecondName:
        QCOMPARE(::link(encodedPath.constData(), QFile::encodeName(secondName).constData()), 0);
        break;
    case Standing::OtherOwnerAndGroup:
        // Owner and group get different numbers, neither of them the superuser's, so a swapped or
        // forgotten one would show.
        QCOMPARE(chown(encodedPath.constData(), 4321, 8765), 0);
        QCOMPARE(chmod(encodedPath.constData(), 0640), 0);
        break;
    case Standing::UserAttribute:
        // The length 4 leaves out the NUL, and the flag 0 allows both creating and replacing the
        // attribute.
        QCOMPARE(setxattr(encodedPath.constData(), "user.origin", "mine", 4, 0), 0);
        break;
    case Standing::SecurityLabel:
        // Under SELinux only a label its policy knows can be set.
        if (setxattr(encodedPath.constData(), "security.selinux", securityLabel.constData(),
                     size_t(securityLabel.size()), 0) != 0)
            QSKIP(qPrintable(QStringLiteral("This system refuses the security label: ") +
                             QString::fromLocal8Bit(strerror(errno))));
        break;
    case Standing::ModesRefused:
    case Standing::ModesUnimplemented:
    case Standing::ModesUnsupported:
        QVERIFY(setMode(path, 0600));
        break;
    case Standing::OnRamfs:
    case Standing::OnVfat:
    case Standing::OnFusefat:
        break;
    }
    // Taken after the row's preparation and before the object opens the file, so it holds what the
    // save has to preserve.
    struct stat before;
    QCOMPARE(stat(encodedPath.constData(), &before), 0);
    const QStringList entriesBefore = entriesOf(folder);

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeText("WindowPosnEtc", "Left", value), qPrintable(ini.errorString()));

    const QByteArray expected = "[WindowPosnEtc]\r\nLeft=" + value + "\r\n";
    QCOMPARE(readFile(path), expected);
    // Had the file been replaced instead of rewritten, the second name would still show Left=33.
    if (standing == Standing::SecondName)
        QCOMPARE(readFile(secondName), expected);
    struct stat after;
    QCOMPARE(stat(encodedPath.constData(), &after), 0);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    // For the file with a second name the count has to stay 2; a replacement would come back with
    // 1.
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(entriesOf(folder), entriesBefore);
    if (standing == Standing::UserAttribute) {
        // Four bytes are stored without a NUL. The zeros in the rest of the buffer end the text
        // for the comparison below.
        char attribute[8] = {};
        QCOMPARE(getxattr(encodedPath.constData(), "user.origin", attribute, sizeof attribute), 4);
        QCOMPARE(QByteArray(attribute), QByteArray("mine"));
    }
    if (standing == Standing::SecurityLabel) {
        QByteArray label(256, '\0');
        const ssize_t length = getxattr(encodedPath.constData(), "security.selinux", label.data(),
                                        size_t(label.size()));
        // A failed getxattr() gives -1. Raised to 0, it yields an empty label and a clear
        // mismatch, where first(-1) would break a precondition.
        QCOMPARE(label.first(qMax<ssize_t>(length, 0)), securityLabel);
        // The old and the new file exist side by side until the rename, so they cannot share an
        // inode number.
        QVERIFY(after.st_ino != before.st_ino); // replaced, not rewritten in place
    }
}

// A write the file could not give back as written would change what it reads as.
void IniFileTest::unreadableWriteRefused_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("LF in value") << QByteArray("S") << QByteArray("k") << QByteArray("a\nb");
    QTest::newRow("CR in value") << QByteArray("S") << QByteArray("k") << QByteArray("a\r");
    // The line would become "k", a line end and "[T]=v": two lines, neither of which holds this
    // key.
    QTest::newRow("CR LF in key") << QByteArray("S") << QByteArray("k\r\n[T]") << QByteArray("v");
    // Would be written as the two headers "[S]" and "[T]", and the key would land in T.
    QTest::newRow("LF in section") << QByteArray("S]\n[T") << QByteArray("k") << QByteArray("v");
    // Reading strips the ends of a value, so " v" would come back as "v".
    QTest::newRow("blank before value") << QByteArray("S") << QByteArray("k") << QByteArray(" v");
    QTest::newRow("tab after value") << QByteArray("S") << QByteArray("k") << QByteArray("v\t");
    QTest::newRow("blank after key") << QByteArray("S") << QByteArray("k ") << QByteArray("v");
    // The line "a=b=v" reads as the key "a" with the value "b=v".
    QTest::newRow("= in key") << QByteArray("S") << QByteArray("a=b") << QByteArray("v");
    QTest::newRow("key reads as comment") << QByteArray("S") << QByteArray(";k") << QByteArray("v");
    // Key and value look harmless apart, but the line "[T=]" starts and ends with brackets and
    // reads as a section named "T=". The check therefore has to look at the whole line.
    QTest::newRow("line reads as header") << QByteArray("S") << QByteArray("[T") << QByteArray("]");
}

void IniFileTest::unreadableWriteRefused()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    // Uses LF on purpose: even a rewrite that changed no value would turn the ends into CR LF and
    // show in the comparison.
    const QByteArray original = "[S]\nk=old\n";
    QVERIFY(writeFile(path, original));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY(!ini.writeText(section, key, value));
    QVERIFY2(ini.errorString().contains(QDir::toNativeSeparators(path)),
             qPrintable(ini.errorString()));
    QCOMPARE(readFile(path), original);
    // The refused write must leave the copy in memory alone too.
    QCOMPARE(ini.readText("S", "k", fallback), QByteArray("old"));
}

void IniFileTest::permissionsKept_data()
{
    QTest::addColumn<int>("mode");

    QTest::newRow("0600") << 0600;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0666") << 0666;
    QTest::newRow("0200, write only") << 0200;
}

void IniFileTest::permissionsKept()
{
    QFETCH(int, mode);

    // Qt's permission flags for owner, group and others use one hex digit
    // each where the mode uses one octal digit (the third digit is the user's).
    const auto permissions = QFileDevice::Permissions::fromInt(((mode >> 6 & 7) << 12) |
                                                               ((mode >> 3 & 7) << 4) | (mode & 7));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    QVERIFY(writeFile(path, "[S]\r\nk=1\r\n"));
    // For mode 0640 the value is 0x6040: the 6 goes to the owner's digit, 0x6000, and the 4 to the
    // group's, 0x0040.
    QVERIFY(QFile::setPermissions(path, permissions));

    IniFile ini;
    // Applies to mode 0200. The superuser can read such a file, so the row goes on only then.
    if (!ini.open(path))
        QSKIP("This user cannot read a write-only file");
    QVERIFY2(ini.writeText("S", "k", "2"), qPrintable(ini.errorString()));

    // QFile::permissions() also reports flags for the current user, which nobody set and which
    // depend on who runs the test, so they are masked out.
    const QFileDevice::Permissions bySet =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(path) & bySet, permissions);
    // Only after the comparison, because the write-only row would otherwise not let its owner read
    // the result.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readFile(path), QByteArray("[S]\r\nk=2\r\n"));
}

// A reader that still has the old file open keeps seeing all of it: the
// new content went to a new file that took the old one's name, so no one
// ever sees a half-written file.
void IniFileTest::rewriteReplacesFileWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    const QByteArray original = "[S]\r\nk=1\r\n";
    QVERIFY(writeFile(path, original));

    // Opened before the save and read after it. An open descriptor stays with the file it was
    // opened on, even when another file has taken the name.
    QFile earlierReader(path);
    QVERIFY(earlierReader.open(QIODevice::ReadOnly));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeText("S", "k", "a longer value than before"), qPrintable(ini.errorString()));

    // Had the file been rewritten in place, this reader would get new bytes.
    QCOMPARE(earlierReader.readAll(), original);
    QCOMPARE(readFile(path), QByteArray("[S]\r\nk=a longer value than before\r\n"));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("RV61ini.txt")});
}

// Nothing but a plain file is read or replaced, whatever stands under the
// name, and a link is followed only where another user cannot have planted
// it. Devices, and links of other users, are made by the superuser, also for
// the rows run as nobody.
void IniFileTest::whatStandsUnderTheName_data()
{
    QTest::addColumn<Under>("under");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("writtenFile"); // under the test's folder, where the write goes

    const QString none;
    const QString notSafe = QStringLiteral("is not safe to follow");
    const QString tooLarge = QStringLiteral("larger than 1 MiB");
    // Each case is tried twice, because the superuser is stopped by no permission and must still
    // refuse the same links and devices as an ordinary user.
    for (const bool asNobody : {false, true}) {
        const auto row = [asNobody](const char *name, Under under, bool opens, bool writes,
                                    const QString &reason, const QString &writtenFile) {
            const QString user = asNobody ? QStringLiteral("nobody") : QStringLiteral("root");
            QTest::newRow(qPrintable(QStringLiteral("%1, as %2").arg(QLatin1String(name), user)))
                << under << asNobody << opens << writes << reason << writtenFile;
        };
        // The user asks to keep no settings.
        row("null device", Under::NullDevice, true, true, none, none);
        // What counts is where the link leads. The write succeeds and the snapshot must not
        // change, so neither link nor device may be replaced by a file.
        row("link to the null device", Under::LinkToNullDevice, true, true, none, none);
        row("link to the zero device", Under::LinkToZeroDevice, false, false,
            QStringLiteral("a character device"), none);
        row("named pipe", Under::NamedPipe, false, false, QStringLiteral("a named pipe"), none);
        row("socket", Under::Socket, false, false, QStringLiteral("a socket"), none);
        row("folder", Under::Folder, false, false, QStringLiteral("a directory"), none);
        row("sparse 200 MB file", Under::SparseHugeFile, false, false, tooLarge, none);
        row("file one byte over 1 MiB", Under::FileOneByteOverTheLimit, false, false, tooLarge,
            none);
        // The limit itself is still allowed; the row above has one byte more and is refused.
        row("file of exactly 1 MiB", Under::FileAtTheLimit, true, true, none,
            QStringLiteral("f/RV61ini.txt"));
        row("another user's link in a sticky folder open to all", Under::ForeignLinkInStickyFolder,
            false, false, notSafe, none);
        row("own link in a sticky folder open to all", Under::OwnLinkInStickyFolder, true, true,
            none, QStringLiteral("other/RV61ini.txt"));
        row("another user's linked folder in a sticky folder open to all",
            Under::ForeignLinkedFolderInStickyFolder, false, false, notSafe, none);
        row("linked folder", Under::LinkedFolder, true, true, none,
            QStringLiteral("other/RV61ini.txt"));
        row("dangling link", Under::DanglingLink, true, true, none,
            QStringLiteral("dotfiles/RV61ini.txt"));
        // The reason includes the path of the second link. The first one belongs to the user and
        // is fine, so the message has to name the link further along the way.
        row("another user's link in a folder of theirs open to all",
            Under::ForeignLinkInForeignFolder, false, false,
            QStringLiteral("/cfg/RV61ini.txt\" ") + notSafe, none);
    }
}

void IniFileTest::whatStandsUnderTheName()
{
    QFETCH(Under, under);
    QFETCH(bool, asNobody);
    QFETCH(bool, opens);
    QFETCH(bool, writes);
    QFETCH(QString, reason);
    QFETCH(QString, writtenFile);

    // Set only in the child that runs as nobody, which then works on the tree made by the
    // superuser. Its own temporary folder stays unused.
    QString root = qEnvironmentVariable(preparedVariable);
    QTemporaryDir dir;
    if (root.isEmpty()) {
        if (!NobodyRun::asSuperuser())
            QSKIP("Devices and other users' links are made by the superuser");
        QVERIFY(dir.isValid());
        root = dir.path();
        // Lets nobody pass through the temporary folder, which is otherwise open to its owner
        // alone.
        QVERIFY(setMode(root, 0755));
        QVERIFY(setUp(under, root, asNobody ? nobodyId : 0));
        if (asNobody) {
            qputenv(preparedVariable, QFile::encodeName(root));
            NobodyRun nobody;
            const bool passed = nobody.runCurrentRow();
            // Cleared at once, so that the next row in this process prepares a tree of its own.
            qunsetenv(preparedVariable);
            QVERIFY2(passed, qPrintable(nobody.output()));
            return;
        }
    }
    const QString path = root + QStringLiteral("/f/RV61ini.txt");
    // Taken before the file is opened, so changes made by reading would show as well as those made
    // by writing.
    const QStringList before = snapshotOf(root);

    IniFile ini;
    // A SIGALRM that nobody handles ends the process, so a blocked open() shows up as a crash
    // instead of a run without end.
    alarm(120); // only a hang on the pipe ends here
    const bool opened = ini.open(path);
    // Cancels the alarm, or it would strike some later row.
    alarm(0);
    QVERIFY2(opened == opens, qPrintable(ini.errorString()));
    if (!opened) {
        QVERIFY2(ini.errorString().contains(reason), qPrintable(ini.errorString()));
        QVERIFY2(ini.errorString().contains(path), qPrintable(ini.errorString()));
    }
    // A value can be expected only where a real file was opened. The null device has none, and the
    // dangling link leads to a file that does not exist yet. The file of 1 MiB says "old", the one
    // in "other" says "mine".
    QCOMPARE(ini.readText("S", "k", fallback),
             opened && !writtenFile.isEmpty() && under != Under::DanglingLink
                 ? QByteArray(under == Under::FileAtTheLimit ? "old" : "mine")
                 : fallback);
    // Tried also after a failed open, since a refusal to read has to be followed by a refusal to
    // write.
    const bool written = ini.writeText("S", "k", "new");
    QVERIFY2(written == writes, qPrintable(ini.errorString()));
    if (opened && !written) {
        QVERIFY2(ini.errorString().contains(reason), qPrintable(ini.errorString()));
        QVERIFY2(ini.errorString().contains(path), qPrintable(ini.errorString()));
    }

    const QStringList after = snapshotOf(root);
    // No file to look at means that nothing at all may differ. This covers the refused rows as
    // well as the null device, where the write reports success.
    if (writtenFile.isEmpty()) {
        QCOMPARE(after, before);
        return;
    }
    // Only the start is compared, because the file of 1 MiB goes on with its long comment. For the
    // same reason the message shows no more than 100 bytes.
    QVERIFY2(readFile(root + QLatin1Char('/') + writtenFile).startsWith("[S]\r\nk=new\r\n"),
             qPrintable(readFile(root + QLatin1Char('/') + writtenFile).left(100)));
    // The links stay links, and nothing else changed or was left behind.
    QCOMPARE(withoutEntry(after, writtenFile), withoutEntry(before, writtenFile));
}

// A file with an access control list keeps it, and a save never gives anyone
// access that the old file did not give: not through the mode, which carries
// the list's mask, nor through a default list of the folder.
void IniFileTest::accessNeverWidened_data()
{
    QTest::addColumn<QString>("fileList"); // setfacl -m entries, empty for none
    QTest::addColumn<QString>("folderDefault");
    QTest::addColumn<int>("mode");

    // With this list the group digit of the mode shows the mask, rw, though the group itself may
    // do nothing. Copying the mode without the list would hand the group write access.
    QTest::newRow("another user may write, the group nothing")
        << QStringLiteral("u:4321:rw,g::---,m::rw") << QString() << 0600;
    QTest::newRow("another group may read") << QStringLiteral("g:8765:r,m::r") << QString() << 0640;
    // Files made in the folder inherit its default list. A new file for the save would start out
    // with access for user 4321, which has to be taken away again.
    QTest::newRow("folder's default list names a user the file does not")
        << QString() << QStringLiteral("u:4321:rw") << 0640;
    QTest::newRow("file and folder's default name different users")
        << QStringLiteral("u:4321:r") << QStringLiteral("u:5555:rwx,g:8765:rwx") << 0600;
}

void IniFileTest::accessNeverWidened()
{
    QFETCH(QString, fileList);
    QFETCH(QString, folderDefault);
    QFETCH(int, mode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    QVERIFY(writeFile(path, "[S]\r\nk=1\r\n"));
    // Comes before the list, because chmod() on a file with a list changes its mask.
    QVERIFY(setMode(path, mode_t(mode)));
    if (!fileList.isEmpty())
        QVERIFY(setAccessControlList({QStringLiteral("-m"), fileList, path}));
    // The settings file exists already, so the default list does not reach it; only files made
    // from here on inherit it.
    if (!folderDefault.isEmpty())
        QVERIFY(setAccessControlList(
            {QStringLiteral("-d"), QStringLiteral("-m"), folderDefault, dir.path()}));
    const QString before = accessControlListOf(path);
    // An empty text would mean that getfacl did not run, and two empty texts would compare as
    // equal.
    QVERIFY(!before.isEmpty());
    struct stat statusBefore;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &statusBefore), 0);

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeText("S", "k", "2"), qPrintable(ini.errorString()));

    QCOMPARE(readFile(path), QByteArray("[S]\r\nk=2\r\n"));
    QCOMPARE(accessControlListOf(path), before);
    struct stat statusAfter;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &statusAfter), 0);
    QCOMPARE(statusAfter.st_mode, statusBefore.st_mode);
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("RV61ini.txt")});
}

// Who holds a lock when the program reads the settings file.
enum class Holder {
    AnotherCopy,
    // Shared locks need no more than read access, so any user who can read the folder and the file
    // is able to hold them.
    OtherUserOnFolderAndFile,
    OtherUsersLockFileInStickyFolder,
};
Q_DECLARE_METATYPE(Holder)

// Another copy of the program in the middle of a close holds the lock file:
// this one waits for it, and after 3 s says so rather than interleave,
// naming the lock file and how long it waited. A lock that anyone else holds
// (on the folder, on the settings file) never blocks, nor does another
// user's lock file planted in a sticky folder open to all; and no other user
// may even open the lock file of a private settings file.
void IniFileTest::anotherCopyHoldingTheFileIsWaitedForThenReported_data()
{
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<bool>("folderLockable");
    // Whether the open must give up after its wait. Where this is false, the open and a write
    // after it have to succeed despite the lock.
    QTest::addColumn<bool>("waits");

    QTest::newRow("another copy") << Holder::AnotherCopy << true << true;
    QTest::newRow("another copy, where folders cannot be locked")
        << Holder::AnotherCopy << false << true;
    QTest::newRow("another user's shared locks on the folder and the file")
        << Holder::OtherUserOnFolderAndFile << true << false;
    QTest::newRow("another user's lock file in a sticky folder is not used")
        << Holder::OtherUsersLockFileInStickyFolder << false << false;
}

void IniFileTest::anotherCopyHoldingTheFileIsWaitedForThenReported()
{
    QFETCH(Holder, holder);
    QFETCH(bool, folderLockable);
    QFETCH(bool, waits);

    // Set only in the child that cannot lock folders. It then names the settings file that the
    // parent has prepared.
    QString path = qEnvironmentVariable(noFlockVariable);
    QTemporaryDir dir;
    // Both descriptors start at -1 so that the guard below can run whenever a check fails; closing
    // -1 does nothing but return an error.
    int folderFd = -1;
    int lockFd = -1;
    QProcess otherUser;
    const auto closeLocks = qScopeGuard([&folderFd, &lockFd, &otherUser] {
        ::close(folderFd);
        ::close(lockFd);
        otherUser.kill();
        otherUser.waitForFinished();
    });
    // Options for setpriv, which runs the command after them as nobody, without further groups.
    // Changing to another user needs the superuser.
    const QStringList asNobody = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups")};
    if (path.isEmpty()) {
        QVERIFY(dir.isValid());
        // The other user has to be able to open the folder and, with the mode set below, the file:
        // flock() works on a descriptor and needs no write access.
        QVERIFY(setMode(dir.path(), 0755));
        path = settingsPath(dir);
        QVERIFY(writeFile(path, "[S]\r\nk=1\r\n"));
        QVERIFY(setMode(path, 0644));
        const QString lockFile = dir.filePath(lockFileName);
        folderFd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folderFd >= 0);
        switch (holder) {
        case Holder::AnotherCopy:
            lockFd = holdLockFile(lockFile);
            QVERIFY(lockFd >= 0);
            break;
        case Holder::OtherUserOnFolderAndFile: {
            if (!NobodyRun::asSuperuser())
                QSKIP("Another user's locks are held by a child that the superuser starts");
            // The first flock locks the folder and runs the second, which locks the file and runs
            // sleep. Both locks are held for as long as sleep lasts.
            otherUser.start(QStringLiteral("setpriv"),
                            asNobody + QStringList{QStringLiteral("flock"), QStringLiteral("-s"),
                                                   dir.path(), QStringLiteral("flock"),
                                                   QStringLiteral("-s"), path,
                                                   QStringLiteral("sleep"), QStringLiteral("600")});
            QVERIFY(otherUser.waitForStarted());
            const int fileFd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            const auto closeFile = qScopeGuard([fileFd] { ::close(fileFd); });
            // Held once neither can be locked for writing any more.
            const QDeadlineTimer deadline(60000);
            // Getting either exclusive lock proves that the other user does not hold that one yet.
            // Both are then given back at once, so as not to block the child, and tried again. The
            // loop ends when both attempts fail.
            while (flock(folderFd, LOCK_EX | LOCK_NB) == 0 ||
                   flock(fileFd, LOCK_EX | LOCK_NB) == 0) {
                flock(folderFd, LOCK_UN);
                flock(fileFd, LOCK_UN);
                // Stops the wait after a minute, or as soon as the child has ended, for instance
                // because a tool is missing.
                QVERIFY2(!deadline.hasExpired() && otherUser.state() == QProcess::Running,
                         otherUser.readAll().constData());
                // Handles events while it waits, which also keeps the state of otherUser up to
                // date for the check above.
                QTest::qWait(10);
            }
            break;
        }
        case Holder::OtherUsersLockFileInStickyFolder:
            if (!NobodyRun::asSuperuser())
                QSKIP("Only the superuser can give a file to another user");
            // The lock is taken while the file still belongs to this process's user. Handing it
            // over afterwards makes it look planted by the stranger, with a lock in force on it.
            lockFd = holdLockFile(lockFile);
            QVERIFY(lockFd >= 0);
            QVERIFY(setMode(dir.path(), 01777));
            QVERIFY(giveTo(lockFile, strangerId));
            break;
        }
        if (!folderLockable) {
            // The folder lock fails in a child, which cannot undo that.
            const ChildRun run = runCurrentRowAgain(noFlockVariable, path);
            // The parent keeps its lock while it waits here, and a record lock is not passed on to
            // a child, so the child meets it as one held by another process.
            QVERIFY2(run.finished && !run.crashed && run.exitCode == 0, qPrintable(run.output));
            return;
        }
    } else {
        // In the child the file and the locks are ready, so all that remains is to make flock()
        // fail, before the object is opened.
        QVERIFY(refuseSystemCall(__NR_flock, ENOLCK));
    }

    QElapsedTimer waited;
    waited.start();
    IniFile ini;
    QCOMPARE(ini.open(path), !waits);
    if (waits) {
        // Slightly under the 3 s that the message states, to leave room for timing. An open that
        // gave up at once would fail here.
        QVERIFY(waited.elapsed() >= 2900);
        const QString lockFile = QFileInfo(path).dir().filePath(lockFileName);
        for (const QString &part : {QStringLiteral("locked for 3 s"), lockFile, path})
            QVERIFY2(ini.errorString().contains(part), qPrintable(ini.errorString()));
        return;
    }
    // Not being blocked while reading is not enough; the save must get through too.
    QVERIFY2(ini.writeText("S", "k", "2"), qPrintable(ini.errorString()));
    QCOMPARE(readFile(path), QByteArray("[S]\r\nk=2\r\n"));
    if (holder == Holder::OtherUserOnFolderAndFile) {
        // No one but the file's owner may open its lock file, not even to read.
        const QString lockFile = dir.filePath(lockFileName);
        struct stat status;
        QCOMPARE(stat(QFile::encodeName(lockFile).constData(), &status), 0);
        // The mask drops the kind of file and keeps the special bits, so the mode has to be
        // exactly 0600 although the settings file itself is 0644.
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
        // The shell opens the file for reading and does nothing with it, so an exit code other
        // than 0 means that nobody could not open it.
        QVERIFY(QProcess::execute(QStringLiteral("setpriv"),
                                  asNobody + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                                         QStringLiteral(": < \"$0\""), lockFile}) !=
                0);
    }
}

// A close killed at any step leaves the old or the new values, never more
// access than the old file gave, and at most one temporary file, hidden,
// open to its owner alone until it has the old file's access, and removed by
// a later close once it is stale. A replaced file is the old or the new one
// byte for byte; one rewritten in place (here for its second name) may keep
// blanks after the new text until the next close, which leaves no trace of
// the killed one.
void IniFileTest::killAtEachStepLeavesAWholeFile_data()
{
    QTest::addColumn<QString>("systemCall");
    // Counts the calls of the named system call in the child: fsync 1 is the file, fsync 2 the
    // folder.
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("leftoverMode");   // of a temporary file left, -1 for either
    QTest::addColumn<QString>("accessList"); // setfacl -m entries, empty for none
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QByteArray>("oldValue");

    const QByteArray old = "old";
    // No new file needs to exist at this point, so a leftover is neither asked for nor ruled out.
    QTest::newRow("taking the lock")
        << QStringLiteral("fcntl") << 1 << -1 << QString() << false << old;
    QTest::newRow("giving the access control list")
        << QStringLiteral("fsetxattr") << 1 << 0600 << QString() << false << old;
    // The group bits of this file's mode are the list's mask: the group
    // itself may do nothing.
    QTest::newRow("giving the access control list of a file its group may not use")
        << QStringLiteral("fsetxattr") << 1 << 0600 << QStringLiteral("u:4321:rw,g::---") << false
        << old;
    // The mode goes last, after the list has narrowed the new file.
    QTest::newRow("giving the mode")
        << QStringLiteral("fchmod") << 1 << 0644 << QString() << false << old;
    QTest::newRow("writing") << QStringLiteral("pwrite64") << 1 << 0644 << QString() << false
                             << old;
    QTest::newRow("syncing the file")
        << QStringLiteral("fsync") << 1 << 0644 << QString() << false << old;
    // Which of the three calls does the renaming depends on the C library and the platform, so all
    // are named.
    QTest::newRow("renaming") << QStringLiteral("rename,renameat,renameat2") << 1 << -1 << QString()
                              << false << old;
    // The new file has its final name by now; what the kill interrupts is making that name
    // durable.
    QTest::newRow("syncing the folder")
        << QStringLiteral("fsync") << 2 << -1 << QString() << false << old;

    // The new value has 9 bytes. These have one and 23, so in one case the text grows and needs
    // room first, and in the other it shrinks and the rest has to be cut off. The two go through
    // different steps.
    const QByteArray shorter = "o";
    const QByteArray longer = "the oldest value of all";
    QTest::newRow("in place, making room")
        << QStringLiteral("fallocate") << 1 << -1 << QString() << true << shorter;
    QTest::newRow("in place, writing a longer text")
        << QStringLiteral("pwrite64") << 1 << -1 << QString() << true << shorter;
    QTest::newRow("in place, syncing a longer text")
        << QStringLiteral("fsync") << 1 << -1 << QString() << true << shorter;
    QTest::newRow("in place, writing a shorter text")
        << QStringLiteral("pwrite64") << 1 << -1 << QString() << true << longer;
    QTest::newRow("in place, cutting a shorter text to length")
        << QStringLiteral("ftruncate") << 1 << -1 << QString() << true << longer;
    QTest::newRow("in place, syncing a shorter text")
        << QStringLiteral("fsync") << 1 << -1 << QString() << true << longer;
}

void IniFileTest::killAtEachStepLeavesAWholeFile()
{
    QFETCH(QString, systemCall);
    QFETCH(int, occurrence);
    QFETCH(int, leftoverMode);
    QFETCH(QString, accessList);
    QFETCH(bool, inPlace);
    QFETCH(QByteArray, oldValue);

    const QByteArray newValue = "new value";
    // Set in the child that is to be killed. It performs one save and nothing else.
    const QString closerPath = qEnvironmentVariable(closerVariable);
    if (!closerPath.isEmpty()) {
        IniFile ini;
        QVERIFY2(ini.open(closerPath), qPrintable(ini.errorString()));
        QVERIFY2(ini.writeText("S", "k", newValue), qPrintable(ini.errorString()));
        // Reached only when the kill never came, for example because that system call was not
        // made. The exit code then differs from the one the parent asks for.
        QFAIL("The close was not killed");
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Holds the second name and the trace, so that in the settings folder everything besides the
    // settings file counts as a leftover.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString path = settingsPath(dir);
    const QByteArray original = "[S]\r\nk=" + oldValue + "\r\n";
    QVERIFY(writeFile(path, original));
    QVERIFY(setMode(path, 0644));
    if (!accessList.isEmpty())
        QVERIFY(setAccessControlList({QStringLiteral("-m"), accessList, path}));
    if (inPlace)
        QCOMPARE(
            ::link(
                QFile::encodeName(path).constData(),
                QFile::encodeName(elsewhere.filePath(QStringLiteral("second name"))).constData()),
            0);
    struct stat before;
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    const QString trace = elsewhere.filePath(QStringLiteral("trace"));
    // strace sends SIGKILL at the call chosen by when=. It follows further processes and threads
    // with -f and writes its trace to a file, which keeps it out of the child's output.
    const ChildRun run = runCurrentRowAgain(
        closerVariable, path,
        {QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"),
         QStringLiteral("-o"), trace, QStringLiteral("-e"), QStringLiteral("trace=") + systemCall,
         QStringLiteral("-e"),
         QStringLiteral("inject=%1:signal=KILL:when=%2").arg(systemCall).arg(occurrence)});
    QVERIFY2(run.finished, qPrintable(run.output));
    // The child's death shows either as strace ending by the same signal or as exit code 128 + 9 =
    // 137. Anything else means that the row tested nothing.
    QVERIFY2(run.crashed || run.exitCode == 128 + SIGKILL,
             qPrintable(run.output + readFile(trace)));

    const QByteArray after = readFile(path);
    // Blanks may follow the new text here, so the value is read through IniFile instead of
    // comparing bytes. A mix of old and new would be neither value.
    if (inPlace) {
        IniFile reader;
        QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
        const QByteArray value = reader.readText("S", "k", fallback);
        QVERIFY2(value == oldValue || value == newValue, after.constData());
    } else {
        QVERIFY2(after == original || after == "[S]\r\nk=" + newValue + "\r\n", after.constData());
    }
    QStringList leftovers = entriesOf(dir.path());
    leftovers.removeOne(QStringLiteral("RV61ini.txt"));
    // Several would mean that one save makes more than one temporary file.
    QVERIFY2(leftovers.size() <= 1, qPrintable(leftovers.join(QLatin1Char(' '))));
    // Where a mode is stated the temporary file must be there, or the check of its mode below
    // would be skipped without notice.
    if (leftoverMode >= 0)
        QCOMPARE(leftovers.size(), 1);
    for (const QString &name : leftovers) {
        QVERIFY2(name.startsWith(QStringLiteral(".RV61ini.txt.tmp-")), qPrintable(name));
        const QString leftover = dir.filePath(name);
        struct stat status;
        QCOMPARE(stat(QFile::encodeName(leftover).constData(), &status), 0);
        if (leftoverMode >= 0)
            QCOMPARE(status.st_mode & 07777, mode_t(leftoverMode));
        // Never open to more than the old file, whose group bits are the
        // mask of its list, not what the group itself may do.
        const mode_t mayUse = accessList.isEmpty() ? before.st_mode : (before.st_mode & ~070);
        // For the row with g::--- the old mode reads 0664 although it was set to 0644, as the mask
        // took the group's digit. Without that digit 0604 is left: a leftover of 0600 passes, and
        // one of 0640 fails with 040.
        QCOMPARE(status.st_mode & 0777 & ~mayUse, mode_t(0));
        // A fresh one may belong to a close still going on.
        IniFile ini;
        QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
        QVERIFY2(ini.writeText("S", "k", "next"), qPrintable(ini.errorString()));
        // The save just done must have spared the leftover, since its age is all that tells a
        // killed close from a running one.
        QVERIFY(QFile::exists(leftover));
        // Lets go of the file, so that the last save below opens it afresh.
        ini.release();
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Sets the file's time back by an hour instead of waiting until it is stale.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
    }
    // The next close starts clean.
    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeText("S", "k", "last"), qPrintable(ini.errorString()));
    QCOMPARE(readFile(path), QByteArray("[S]\r\nk=last\r\n"));
    // Proves that the stale file was removed, and that this save left none of its own.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("RV61ini.txt")});
}

// Two copies closing at the same moment, many times over: whoever looks under
// the same lock finds the whole of one close, never a mix of two.
void IniFileTest::twoCopiesClosingAtOnceNeverInterleave_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("folderLockable");

    QTest::newRow("new file for each write") << false << true;
    QTest::newRow("in place, for a file with a second name") << true << true;
    QTest::newRow("new file for each write, folder that cannot be locked") << false << false;
}

void IniFileTest::twoCopiesClosingAtOnceNeverInterleave()
{
    QFETCH(bool, inPlace);
    QFETCH(bool, folderLockable);

    // Set in the two copies. It holds the path, a blank and the letter of the copy.
    const QString closer = qEnvironmentVariable(closerVariable);
    if (!closer.isEmpty()) {
        if (!folderLockable)
            QVERIFY(refuseSystemCall(__NR_flock, ENOLCK));
        const ProgramSettings settings = closingSettings(closer.endsWith(QLatin1Char('A')));
        // Drops the blank and the letter at the end, so a path with blanks in it stays whole.
        const QString path = closer.chopped(2);
        for (int i = 0; i < 20; ++i) {
            // A new object for every pass, so that each one opens, writes and ends as a closing
            // program would.
            IniFile ini;
            // On a slow disk the other copy's close may hold the file longer
            // than a close waits; that one is then reported, not interleaved.
            const QDeadlineTimer deadline(120000);
            while (!ini.open(path))
                QVERIFY2(!deadline.hasExpired(), qPrintable(ini.errorString()));
            // Saves every value, so the file holds one copy's settings entirely, whichever copy
            // came last.
            QVERIFY2(settings.writeTo(ini), qPrintable(ini.errorString()));
        }
        return;
    }

    // The only two texts that may ever be seen in the file. Were either empty, a file found empty
    // would pass for a whole one, hence the check below.
    const QByteArray first = closeText(closingSettings(true));
    const QByteArray second = closeText(closingSettings(false));
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    // The file starts as one of the two texts, so a look before the first save is valid too.
    QVERIFY(writeFile(path, first));
    if (inPlace)
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(dir.filePath(QStringLiteral("second name"))).constData()),
                 0);

    QList<QProcess *> closers;
    // Both are started before either is waited for, so that their saves overlap.
    for (const char *role : {"A", "B"}) {
        auto *child = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(closerVariable),
                           path + QLatin1Char(' ') + QLatin1String(role));
        child->setProcessEnvironment(environment);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("%1:%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                                  QString::fromUtf8(QTest::currentDataTag()))});
        closers.append(child);
    }
    // Also runs when a check fails in the middle, so no copy goes on writing into a folder that is
    // being removed.
    const auto stopClosers = qScopeGuard([&closers] {
        for (QProcess *child : closers) {
            child->kill();
            child->waitForFinished();
            delete child;
        }
    });

    QDeadlineTimer deadline(240000);
    int looks = 0;
    while (closers.at(0)->state() != QProcess::NotRunning ||
           closers.at(1)->state() != QProcess::NotRunning) {
        QVERIFY2(!deadline.hasExpired(), "the closing copies did not finish");
        // Takes the same lock as a save, so the file is read between two saves and not during one.
        // Without it, a file being rewritten in place could rightly be seen half done.
        const int lockFd = holdLockFile(dir.filePath(lockFileName));
        QVERIFY(lockFd >= 0);
        const QByteArray seen = readFile(path);
        ::close(lockFd);
        QVERIFY2(seen == first || seen == second, seen.constData());
        ++looks;
        // No event loop runs here, so waitForFinished() is what lets each QProcess notice that its
        // program has ended. The millisecond also gives the copies a chance at the lock.
        for (QProcess *child : closers)
            child->waitForFinished(1);
    }
    // A copy that failed one of its own checks ends with another code, and its output is then
    // shown.
    for (QProcess *child : closers)
        QVERIFY2(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0,
                 child->readAll().constData());
    // Guards against passing without a single look, should both copies have ended before the loop
    // began.
    QVERIFY(looks > 0);
}

// Gives the test a QCoreApplication without a display, which QProcess and the path of the test
// program rely on. The include after it brings in moc's code for the class, as Q_OBJECT stands in
// this source file and not in a header.
QTEST_GUILESS_MAIN(IniFileTest)
#include "tst_inifile.moc"
