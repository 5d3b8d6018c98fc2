#pragma once

#include "settings/filedescriptor.h"

#include <QByteArray>

#include <sys/types.h>

// A new file that is to take the name of a file beside it. Its own name is
// hidden and ends in ".tmp-" and a random part, so that no one takes it for
// a file of their own; it is removed again unless it took the other name.
class TemporaryFile
{
public:
    // Makes the file in the open folder with the given mode, less the umask.
    TemporaryFile(int folder, const QByteArray &name, mode_t mode);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    // 0 when the file was made, else the error number.
    int error() const { return m_error; }
    int fd() const { return m_fd.get(); }

    // Puts the written file on disk and gives it the name of the file it
    // replaces: 0, or the error number.
    int replace();

    // Removes the files this class left in folder for name that belong to
    // this user and are older than any rewrite takes: a program killed half
    // way through a rewrite leaves one behind.
    static void removeStale(int folder, const QByteArray &name);

private:
    int m_folder;
    QByteArray m_name;
    QByteArray m_ownName;
    FileDescriptor m_fd;
    int m_error = 0;
    bool m_replaced = false;
};
