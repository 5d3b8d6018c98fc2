#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How bytes of unknown encoding are read as text, for the settings' texts
// shown in the window and printed, and for catalogues.
class TextCodec
{
public:
    // A text value as it is to be shown and printed: UTF-8 where the bytes
    // are valid UTF-8, else Windows-1252, the 8-bit text of older editors
    // (Latin-1 in every printable character).
    static QString displayText(const QByteArray &value);

    // Bytes read as Windows-1252: one character for each byte, so that any
    // piece of a text reads alike on its own.
    static QString windows1252(QByteArrayView bytes);
};
