#pragma once

#include "settings/filedescriptor.h"
#include "settings/pathwalk.h"

#include <QByteArray>
#include <QString>

// Reads and rewrites one file so that no reader ever finds it cut short,
// nobody who could use it before loses access to it, nobody gains any, and
// nothing but a plain file is ever opened or replaced.
//
// The name is followed link by link (PathWalk); a link that another user may
// have planted is not followed. While the object lives it holds a write lock
// on a lock file beside the settings file ("." + name + ".lock", made once
// and kept), so that another copy of the program that reads and rewrites
// the file waits until this one is done, for at most 3 s. The null device
// is never locked.
//
// A rewrite normally goes to a new file beside the old one, which takes the
// old one's owner, group, mode and access control list and is then renamed
// over it. The file is rewritten in place where a new file would not do:
// the folder refuses new files, the old owner cannot be given to a new file,
// the file has more than one name, or it carries extended attributes (a
// security label only when the new file can take none like it). The
// null device takes nothing and is never replaced; a named pipe, device,
// socket or folder is refused.
class FileRewriter
{
public:
    // The largest file that is read; settings need a few hundred bytes.
    static constexpr qint64 readLimit = 1024 * 1024;

    explicit FileRewriter(const QString &path);
    FileRewriter(const FileRewriter &) = delete;
    FileRewriter &operator=(const FileRewriter &) = delete;

    // The whole file into bytes; no file reads as empty.
    bool read(QByteArray *bytes);

    bool rewrite(const QByteArray &bytes);

    // Whether the name is the null device: the user keeps no settings.
    bool keepsNothing() const;

    // The reason for the last failure.
    QString errorString() const { return m_errorString; }

private:
    enum class Way { Create, Replace, InPlace, Discard, Refuse };
    struct Choice
    {
        Way way;
        QString refusal;
        bool labelled = false; // the old file has a security label
    };

    bool prepare();
    bool leadsToLockedFolder() const;
    QByteArray lockFileName() const;
    mode_t lockFileMode() const;
    bool lock();
    bool gaveUpWaiting();
    QString refusalOfWalk() const;
    Choice choose(const struct stat *old) const;
    int replace(const QByteArray &bytes, const struct stat *old, bool labelled);
    int rewriteInPlace(const QByteArray &bytes);
    int openOld(int flags, FileDescriptor *fd) const;
    bool fail(const QString &reason);

    QByteArray m_path;
    PathWalk::Result m_walk;
    FileDescriptor m_folder;
    FileDescriptor m_lockFile;
    bool m_staleRemoved = false;
    QString m_errorString;
};
