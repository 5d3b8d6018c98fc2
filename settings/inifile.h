#pragma once

#include "settings/filerewriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The settings file: INI text held as 8-bit bytes and never decoded, so that
// every value is written back with exactly the bytes it was read with.
//
// open() loads the file into memory. Each write updates that copy and
// rewrites the whole file at once (FileRewriter), so a failed write leaves
// the old file as it was. From open() until the object is destroyed or a
// write fails, another copy of the program cannot read or rewrite the file
// through this class, so that the last of two closes wins whole.
// Destroying the object never writes.
//
// When the name is the null device, or a link to it, the user keeps no
// settings: it reads as empty and every write succeeds without writing.
//
// Lines that are neither comments, section headers nor key lines (text
// without "=", or anything before the first section) are never read as
// settings but are kept where they stood. A UTF-8 byte-order mark at the
// start is skipped on reading and written back.
class IniFile
{
public:
    // Loads the file at path if there is one; a missing file reads as empty
    // and is not created. False when the file exists but cannot be read, is
    // no plain file, is larger than FileRewriter::readLimit or is reached
    // through a link that is not safe to follow: the object then stays empty
    // and refuses every write, so that a file it could not read is never
    // overwritten. Never waits on a pipe or device; waits up to 3 s for
    // another copy of the program that holds the file, then fails.
    bool open(const QString &path);

    // The value of key in the first section named section, names compared
    // without regard to ASCII case; defaultValue when either is missing.
    // An integer must be plain decimal within 32 bits, or it reads as the
    // default too; an empty text value reads as empty.
    qint32 readInteger(const QByteArray &section, const QByteArray &key, qint32 defaultValue) const;
    QByteArray readText(const QByteArray &section, const QByteArray &key,
                        const QByteArray &defaultValue) const;

    // Sets key in section and rewrites the file at once. On failure the file
    // and the in-memory copy stay as they were, and errorString() says why.
    // A key or value that would not read back as given (a line break, blanks
    // round it, a key with "=" or that reads as a comment or header) is
    // refused.
    bool writeInteger(const QByteArray &section, const QByteArray &key, qint32 value);
    bool writeText(const QByteArray &section, const QByteArray &key, const QByteArray &value);

    // Lets another copy of the program at the file again; later writes are
    // refused, reads go on giving the in-memory copy. Destroying the object
    // releases it too.
    void release();

    // Why the last failed operation failed, naming the file.
    QString errorString() const { return m_errorString; }

private:
    // A line inside a section: a key line, or a comment or any other line,
    // which is kept whole in text and written back where it stood.
    struct Line
    {
        QByteArray text; // the key of a key line, else the whole line
        QByteArray value;
        bool isKey = false;
    };

    struct Section
    {
        QByteArray name;
        QList<Line> lines;
    };

    void load(const QByteArray &bytes);
    static Line parseLine(const QByteArray &line);
    QByteArray toBytes() const;
    const Line *findKey(const QByteArray &section, const QByteArray &key) const;
    void setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value);
    bool save();
    bool fail(const QString &action, const QString &reason);

    QString m_path;
    std::optional<FileRewriter> m_file;
    bool m_isOpen = false;
    QByteArray m_byteOrderMark;
    QList<QByteArray> m_leadingLines; // comments and other lines before the first section
    QList<Section> m_sections;
    QString m_errorString;
};
