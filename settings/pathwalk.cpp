/*
 * Resolves a file name to a link-free folder and a last component. A queue holds the components
 * still to walk, and a second variable the folder reached so far. A link's text goes to the front
 * of that queue, so links inside links need no recursion. The walk ends at the last component, at
 * a link it may not follow, or at an error.
 */
#include "settings/pathwalk.h"

#include <QList>

#include <cerrno>
#include <unistd.h>

namespace {

// Linux gives up after as many links in one name.
constexpr int mostLinks = 40;

// Keeps "..", which can only be applied once the links before it are resolved: "/a//./b/../c"
// gives a, b, "..", c.
QList<QByteArray> componentsOf(const QByteArray &path)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            parts.append(part);
    }
    return parts;
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder == "/" ? '/' + name : folder + '/' + name;
}

// The root is its own parent: "/a/b" gives "/a", while "/a" and "/" both give "/".
QByteArray parentOf(const QByteArray &folder)
{
    const qsizetype slash = folder.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : folder.first(slash);
}

QByteArray currentFolder()
{
    QByteArray buffer(4096, Qt::Uninitialized);
    return getcwd(buffer.data(), size_t(buffer.size())) ? QByteArray(buffer.constData())
                                                        : QByteArrayLiteral("/");
}

QByteArray linkText(const QByteArray &link)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = readlink(link.constData(), buffer.data(), size_t(buffer.size()));
    return length > 0 ? buffer.first(length) : QByteArray();
}

} // namespace

PathWalk::Result PathWalk::follow(const QByteArray &path)
{
    Result result;
    QList<QByteArray> pending =
        componentsOf(path.startsWith('/') ? path : currentFolder() + '/' + path);
    QByteArray resolved = "/";
    int links = 0;
    while (!pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        if (part == "..") {
            // The folder reached holds no links, so cutting its text gives the real parent: with
            // /a a link to /x/y, "/a/.." is /x.
            resolved = parentOf(resolved);
            continue;
        }
        const QByteArray candidate = joined(resolved, part);
        struct stat status;
        if (lstat(candidate.constData(), &status) != 0) {
            result.error = errno;
            if (result.error == ENOENT && pending.isEmpty()) {
                // A missing file, perhaps named by a dangling link: the
                // first write makes it.
                result.error = 0;
                result.folder = resolved;
                result.name = part;
            }
            return result;
        }
        if (S_ISLNK(status.st_mode)) {
            if (!mayFollow(status)) {
                result.unsafeLink = candidate;
                return result;
            }
            const QByteArray target = linkText(candidate);
            // The count spans the whole walk, so a loop ends too: 40 links are followed and the
            // 41st gives ELOOP.
            if (++links > mostLinks || target.isEmpty()) {
                result.error = target.isEmpty() ? ENOENT : ELOOP;
                return result;
            }
            // A relative target starts from the folder holding the link, which is still the one
            // reached: /a/l pointing to "../b" turns "/a/l/c" into /b/c.
            if (target.startsWith('/'))
                resolved = "/";
            pending = componentsOf(target) + pending;
            continue;
        }
        if (pending.isEmpty()) {
            result.folder = resolved;
            result.name = part;
            result.exists = true;
            result.status = status;
            return result;
        }
        if (!S_ISDIR(status.st_mode)) {
            result.error = ENOTDIR;
            return result;
        }
        resolved = candidate;
    }
    // The name ends in "..": it names a folder.
    result.folder = parentOf(resolved);
    // For the root the name comes out empty and the folder is "/".
    result.name = resolved.sliced(resolved.lastIndexOf('/') + 1);
    result.exists = lstat(resolved.constData(), &result.status) == 0;
    result.error = result.exists ? 0 : errno;
    return result;
}

bool PathWalk::mayFollow(const struct stat &link)
{
    return link.st_uid == geteuid() || link.st_uid == 0;
}
