#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// Tells the encoding of 8-bit text from all of it, never from one byte: it
// is UTF-8 when it holds at least one valid UTF-8 character of more than one
// byte and fewer bytes that are not UTF-8 than such characters; else it is
// Windows-1252. ASCII alone reads alike in both, and is taken as UTF-8; so
// is any text after a UTF-8 byte order mark. A byte is not UTF-8 when it is
// part of no valid UTF-8 character, as ShownText counts them.
//
// The text is fed in pieces of any size, cut anywhere, and only counted, so
// that the whole of it is known before the first row is read.
class TextEncoding
{
public:
    enum class Kind { Utf8, Windows1252 };

    // At most this many places are kept of what does not fit the encoding.
    static constexpr qsizetype placeCap = 10;

    // afterByteOrderMark: the text followed a UTF-8 byte order mark.
    explicit TextEncoding(bool afterByteOrderMark = false);

    void feed(QByteArrayView bytes);
    // The text has ended: a character cut off at its end is bytes that are
    // not UTF-8.
    void finish();

    Kind kind() const;
    // Both UTF-8 characters and bytes that are not UTF-8: whichever way it
    // is read, some of it is shown wrong.
    bool isMixed() const;
    // The lines, from 1, of the first placeCap bytes or characters that do
    // not fit the encoding chosen: in UTF-8 the bytes that are not, in
    // Windows-1252 the UTF-8 characters. Lines end as LineEnds says.
    QList<qint64> strayLines() const;
    // What a mixed text is told as, with the places of strayLines().
    QString mixedWarning(QStringList places) const;

    // The text in the encoding chosen: in UTF-8, each byte that is not UTF-8
    // is U+FFFD. A text may be decoded piece by piece when each piece but the
    // last ends where wholeCharacters() cuts it.
    QString decoded(QByteArrayView text) const;
    static QString decodedUtf8(QByteArrayView text);
    // How many bytes of the start of a piece hold no character that the
    // next piece may end.
    static qsizetype wholeCharacters(QByteArrayView bytes);

private:
    qsizetype count(QByteArrayView bytes, bool ended);
    void countLineBreak(char byte);

    bool m_afterByteOrderMark;
    qint64 m_multiByte = 0; // valid UTF-8 characters of more than one byte
    qint64 m_notUtf8 = 0;   // bytes that are not UTF-8
    QList<qint64> m_multiByteLines;
    QList<qint64> m_notUtf8Lines;
    qint64 m_line = 1;
    bool m_afterCr = false;
    QByteArray m_cut; // the start of a character whose end is in the next piece
};
