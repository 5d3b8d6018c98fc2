#pragma once

#include <QByteArray>
#include <QString>

struct stat;

// Replaces the whole content of a file so that no reader ever finds it cut
// short, and nobody who could use it before loses access to it.
//
// The new content normally goes to a new file beside the old one, which takes
// the old one's mode, owner and group and is then renamed over it. The file
// is rewritten in place instead where a new file would not do: when the
// folder refuses new files for lack of permission, when the old owner or
// group cannot be given to a new file, and when the file has more than one
// name. In place, the new length is reserved on disk before a byte is
// overwritten, so a full disk leaves the old content whole. Any other
// failure leaves the old file as it was.
class FileRewriter
{
public:
    explicit FileRewriter(QString path);

    bool rewrite(const QByteArray &bytes);

    // The system's reason for the last failure.
    QString errorString() const { return m_errorString; }

private:
    enum class Outcome { Done, Failed, NeedsInPlace };

    Outcome replaceThroughNewFile(const QByteArray &bytes, const struct stat *old);
    bool rewriteInPlace(const QByteArray &bytes);
    int createNewFileBeside(QByteArray *newPath) const;
    bool fail(int errorNumber);

    QByteArray m_path;
    QString m_errorString;
};
