/*
 * Counts valid multi-byte UTF-8 characters and stray bytes over a whole text, and derives from the
 * two counts which encoding it is read in. feed() may be called any number of times and carries a
 * character that may be cut over in m_cut; finish() must follow the last piece, or the bytes held
 * there stay uncounted. Only then do kind(), strayLines(), mixedWarning() and decoded() rest on
 * the whole text. Decoding is a second pass, for which the caller supplies the bytes again.
 */
#include "catalogue/textencoding.h"

#include "checker/lineends.h"
#include "checker/showntext.h"
#include "textcodec/textcodec.h"

#include <QStringDecoder>

#include <array>
#include <cstring>

namespace {

// The longest UTF-8 character: fewer bytes than this at the end of a piece
// may be a character cut in two.
constexpr qsizetype longestCharacter = 4;

void notePlace(QList<qint64> &lines, qint64 line)
{
    if (lines.size() < TextEncoding::placeCap)
        lines += line;
}

constexpr quint64 ones = 0x0101010101010101ULL;
constexpr quint64 highBits = 0x8080808080808080ULL;

quint64 wordAt(const char *at)
{
    quint64 word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Eight bytes of ASCII with no line break in them, told at once: most text
// is, and needs no look at each byte.
bool isPlainAscii(quint64 word)
{
    // XOR turns a byte equal to the one sought into 0, and this expression is nonzero when some
    // byte is 0: 0x0A ^ 0x0A is 0x00, less 0x01 it wraps to 0xFF, and ~0x00 keeps the high bit.
    const auto zeroByte = [](quint64 value) { return (value - ones) & ~value & highBits; };
    return ((word & highBits) | zeroByte(word ^ (ones * '\n')) | zeroByte(word ^ (ones * '\r'))) ==
           0;
}

} // namespace

TextEncoding::TextEncoding(bool afterByteOrderMark) : m_afterByteOrderMark(afterByteOrderMark) {}

void TextEncoding::feed(QByteArrayView bytes)
{
    // With nothing carried over, the piece is counted where it lies, without a copy.
    if (m_cut.isEmpty()) {
        m_cut = bytes.sliced(count(bytes, false)).toByteArray();
        return;
    }
    QByteArray joined = m_cut;
    joined.append(bytes);
    m_cut = joined.sliced(count(joined, false));
}

void TextEncoding::finish()
{
    count(m_cut, true);
    m_cut.clear();
}

// Counts the characters of bytes; returns where the bytes start that may be
// a character cut off, to be counted with the next piece.
qsizetype TextEncoding::count(QByteArrayView bytes, bool ended)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at >= 8 && isPlainAscii(wordAt(bytes.data() + at))) {
            // A CR before these eight bytes must not be paired with an LF after them.
            m_afterCr = false;
            at += 8;
            continue;
        }
        const char byte = bytes[at];
        if (uchar(byte) < 0x80) {
            countLineBreak(byte);
            ++at;
            continue;
        }
        // With 3 bytes left, even a whole character of 2 waits for the next piece; once the text
        // has ended nothing can follow, so the rest is counted as it stands.
        if (!ended && bytes.size() - at < longestCharacter)
            return at;
        m_afterCr = false;
        const qsizetype size = ShownText::characterSize(bytes.sliced(at));
        if (size == 1) {
            ++m_notUtf8;
            notePlace(m_notUtf8Lines, m_line);
        } else {
            ++m_multiByte;
            notePlace(m_multiByteLines, m_line);
        }
        at += size;
    }
    return at;
}

void TextEncoding::countLineBreak(char byte)
{
    m_line += LineEnds::endsLine(byte, m_afterCr ? '\r' : '\0');
    m_afterCr = byte == '\r';
}

TextEncoding::Kind TextEncoding::kind() const
{
    // A tie goes to Windows-1252: 3 characters and 3 stray bytes are not UTF-8, 3 and 2 are.
    const bool utf8 =
        m_afterByteOrderMark || m_notUtf8 == 0 || (m_multiByte > 0 && m_notUtf8 < m_multiByte);
    return utf8 ? Kind::Utf8 : Kind::Windows1252;
}

bool TextEncoding::isMixed() const
{
    return m_notUtf8 > 0 && (m_multiByte > 0 || m_afterByteOrderMark);
}

QList<qint64> TextEncoding::strayLines() const
{
    return kind() == Kind::Utf8 ? m_notUtf8Lines : m_multiByteLines;
}

QString TextEncoding::mixedWarning(QStringList places) const
{
    // Several strays on one line give the same place.
    places.removeDuplicates();
    const bool utf8 = kind() == Kind::Utf8;
    const qint64 stray = utf8 ? m_notUtf8 : m_multiByte;
    const QString what = utf8 ? (stray == 1 ? QStringLiteral("1 byte is not UTF-8")
                                            : QStringLiteral("%1 bytes are not UTF-8").arg(stray))
                              : (stray == 1 ? QStringLiteral("1 character is UTF-8")
                                            : QStringLiteral("%1 characters are UTF-8").arg(stray));
    return QStringLiteral("mixed encodings: read as %1, but %2: %3%4")
        .arg(utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1252"), what,
             places.join(u' '), stray > placeCap ? QStringLiteral(" and more") : QString());
}

QString TextEncoding::decoded(QByteArrayView text) const
{
    return kind() == Kind::Utf8 ? decodedUtf8(text) : TextCodec::windows1252(text);
}

qsizetype TextEncoding::wholeCharacters(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (uchar(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        if (bytes.size() - at < longestCharacter)
            return at;
        at += ShownText::characterSize(bytes.sliced(at));
    }
    return at;
}

// Valid stretches are decoded whole; a byte order mark inside the text is
// kept, as it is text there.
QString TextEncoding::decodedUtf8(QByteArrayView text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString decoded;
    decoded.reserve(text.size());
    qsizetype valid = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        if (uchar(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const qsizetype size = ShownText::characterSize(text.sliced(at));
        if (size == 1) {
            // The stretch ends between characters, so the decoder carries nothing over. "a\xFFb"
            // gives "a", then U+FFFD, and "b" after the loop.
            decoded += utf8.decode(text.sliced(valid, at - valid));
            decoded += QChar(QChar::ReplacementCharacter);
            valid = at + 1;
        }
        at += size;
    }
    decoded += utf8.decode(text.sliced(valid));
    return decoded;
}
