#pragma once

#include <QByteArray>

#include <sys/stat.h>

// Follows a file name to the file it names the way the kernel does, one
// component and one link at a time, but follows only links that belong to
// this user or to the superuser. Any other user's link, wherever it lies
// (in a sticky folder open to all, or in a folder that user made in one,
// which is gone after a reboot), may have been planted to make this program
// write a file of that user's choosing.
class PathWalk
{
public:
    struct Result
    {
        QByteArray folder;   // the folder holding the file, without links
        QByteArray name;     // the file's name in that folder
        bool exists = false; // status holds its lstat() when true
        struct stat status = {};
        int error = 0;         // why the walk stopped short, 0 when it did not
        QByteArray unsafeLink; // the link not followed, when that is why
    };

    static Result follow(const QByteArray &path);

    // Whether a link, or a file standing in for a lock, may be trusted.
    static bool mayFollow(const struct stat &link);
};
