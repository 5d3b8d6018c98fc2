#pragma once

#include <QByteArray>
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
};
