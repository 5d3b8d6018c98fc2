#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// How text read from the user (an argument, a line, a catalogue cell) is
// shown in a report of one line on a terminal. Valid UTF-8 is shown as
// itself; each byte that is not part of a valid UTF-8 character, and each
// control character (NUL and the rest of C0, DEL, C1), each invisible one
// (zero-width spaces and joiners, the soft hyphen, a byte order mark inside
// text, the marks that steer the direction of text), is shown as \xHH, as is
// the backslash, so that every \x in a report is an escape and nothing in
// it hides. A character
// is one valid UTF-8 character or one byte outside any; positions and
// lengths are counted in them.
class ShownText
{
public:
    static QByteArray of(QByteArrayView text);
    // The same for text already decoded (a spreadsheet's cell, a name).
    static QString of(QStringView text);
    // The first count characters of text, or all of it when it has fewer.
    static QByteArrayView leading(QByteArrayView text, qsizetype count);

    // The bytes of the character text starts with: 1 to 4; 0 for no text.
    static qsizetype characterSize(QByteArrayView text);
    static qsizetype characterCount(QByteArrayView text);

    // Nothing but ASCII: shown as it is, and read alike in any encoding.
    // Eight bytes at a time, as a scan asks it of every piece of a file.
    static bool isAscii(QByteArrayView text);
    // The bytes of the invisible character text starts with, 2 or 3; 0 when
    // it starts with none.
    static qsizetype invisibleSize(QByteArrayView text);
    // "a zero-width space (U+200B)" for the invisible character text starts
    // with; empty for none.
    static QByteArray invisibleName(QByteArrayView text);

private:
    static bool isControl(QByteArrayView character);
    static void appendEscaped(QByteArray &out, QByteArrayView bytes);
};
