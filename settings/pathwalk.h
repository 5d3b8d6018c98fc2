#pragma once

#include <QByteArray>

#include <sys/stat.h>

// Follows a file name to the file it names the way the kernel does, one
// component and one link at a time, but refuses a link that the kernel's
// protected-links rule would refuse whatever the system has it set to: one
// in a sticky folder that anyone may write to, owned neither by this user
// nor by the folder's owner. Such a link may have been planted by another
// user to make this program write a file of theirs choosing.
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

    // The kernel's rule for following link, found in a folder with status folder.
    static bool mayFollow(const struct stat &link, const struct stat &folder);
};
