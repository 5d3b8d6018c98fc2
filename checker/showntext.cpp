/*
 * Splits any bytes into characters and writes those that would not show plainly as \xHH escapes.
 * characterSize sets the step: the byte version of of, characterCount and leading all advance by
 * what it returns, so they agree on where each character starts. The pieces cut this way are
 * tested for control characters and against the table of invisible ones. Nothing is kept between
 * calls but constant tables, so they may come in any order.
 */
#include "checker/showntext.h"

#include <array>
#include <cstring>

namespace {

bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

struct Invisible
{
    const char *utf8;
    const char *name;
};

// Characters that take no room on a terminal, or turn the text around them.
constexpr Invisible invisibles[] = {
    {"\xC2\xAD", "a soft hyphen (U+00AD)"},
    {"\xD8\x9C", "an Arabic letter mark (U+061C)"},
    {"\xE1\xA0\x8E", "a Mongolian vowel separator (U+180E)"},
    {"\xE2\x80\x8B", "a zero-width space (U+200B)"},
    {"\xE2\x80\x8C", "a zero-width non-joiner (U+200C)"},
    {"\xE2\x80\x8D", "a zero-width joiner (U+200D)"},
    {"\xE2\x80\x8E", "a left-to-right mark (U+200E)"},
    {"\xE2\x80\x8F", "a right-to-left mark (U+200F)"},
    {"\xE2\x80\xAA", "a left-to-right embedding (U+202A)"},
    {"\xE2\x80\xAB", "a right-to-left embedding (U+202B)"},
    {"\xE2\x80\xAC", "a pop directional formatting (U+202C)"},
    {"\xE2\x80\xAD", "a left-to-right override (U+202D)"},
    {"\xE2\x80\xAE", "a right-to-left override (U+202E)"},
    {"\xE2\x81\xA0", "a word joiner (U+2060)"},
    {"\xE2\x81\xA1", "an invisible function application (U+2061)"},
    {"\xE2\x81\xA2", "an invisible times (U+2062)"},
    {"\xE2\x81\xA3", "an invisible separator (U+2063)"},
    {"\xE2\x81\xA4", "an invisible plus (U+2064)"},
    {"\xE2\x81\xA6", "a left-to-right isolate (U+2066)"},
    {"\xE2\x81\xA7", "a right-to-left isolate (U+2067)"},
    {"\xE2\x81\xA8", "a first strong isolate (U+2068)"},
    {"\xE2\x81\xA9", "a pop directional isolate (U+2069)"},
    {"\xEF\xBB\xBF", "a byte order mark (U+FEFF)"},
};

const Invisible *invisibleAt(QByteArrayView text)
{
    // Every one starts with one of these bytes: most text is passed at once.
    if (text.size() < 2)
        return nullptr;
    const uchar lead = uchar(text[0]);
    // A table entry that starts with any other byte would never be found: its lead byte has to be
    // added here too.
    if (lead != 0xC2 && lead != 0xD8 && lead != 0xE1 && lead != 0xE2 && lead != 0xEF)
        return nullptr;
    for (const Invisible &invisible : invisibles) {
        if (text.startsWith(QByteArrayView(invisible.utf8)))
            return &invisible;
    }
    return nullptr;
}

} // namespace

// The well-formed sequences of the Unicode standard: no overlong form, no
// surrogate, nothing above U+10FFFF.
qsizetype ShownText::characterSize(QByteArrayView text)
{
    if (text.isEmpty())
        return 0;
    // Past the end this reads 0, which no range below accepts, so a character cut short by the end
    // of the text counts as single bytes.
    const auto byte = [&](qsizetype i) { return i < text.size() ? uchar(text[i]) : uchar(0); };
    const uchar lead = byte(0);
    qsizetype size = 1;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        // Only the second byte has a narrower range. ED A0 80 would be the surrogate U+D800: A0 is
        // above 9F, so ED counts alone, and A0 and 80 after it as one each.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    if (byte(1) < low || byte(1) > high)
        return 1;
    for (qsizetype i = 2; i < size; ++i) {
        if (!isContinuation(byte(i)))
            return 1;
    }
    return size;
}

qsizetype ShownText::characterCount(QByteArrayView text)
{
    qsizetype count = 0;
    // Ends because characterSize gives at least 1 while text is left.
    for (qsizetype at = 0; at < text.size(); at += characterSize(text.sliced(at)))
        ++count;
    return count;
}

bool ShownText::isAscii(QByteArrayView text)
{
    constexpr quint64 highBits = 0x8080808080808080ULL;
    const char *at = text.data();
    const char *const end = at + text.size();
    // Four words at a time, apart, so that the loads need not wait for each other.
    std::array<quint64, 4> high{};
    // Takes 32 bytes a round and only gathers bits, with no early exit; memcpy allows any
    // alignment.
    for (; end - at >= qsizetype(sizeof high); at += sizeof high) {
        for (size_t i = 0; i < high.size(); ++i) {
            quint64 word = 0;
            std::memcpy(&word, at + i * sizeof word, sizeof word);
            high[i] |= word;
        }
    }
    // The up to 31 bytes left land in the lowest byte of the first word, whose top bit the mask
    // also tests.
    for (; at < end; ++at)
        high[0] |= uchar(*at);
    return ((high[0] | high[1] | high[2] | high[3]) & highBits) == 0;
}

qsizetype ShownText::invisibleSize(QByteArrayView text)
{
    const Invisible *invisible = invisibleAt(text);
    return invisible ? qsizetype(std::strlen(invisible->utf8)) : 0;
}

QByteArray ShownText::invisibleName(QByteArrayView text)
{
    const Invisible *invisible = invisibleAt(text);
    return invisible ? QByteArray(invisible->name) : QByteArray();
}

// C0 and DEL in ASCII; C1 is U+0080 to U+009F, C2 80 to C2 9F in UTF-8.
bool ShownText::isControl(QByteArrayView character)
{
    const uchar lead = uchar(character[0]);
    if (character.size() == 1)
        return lead < 0x20 || lead == 0x7F;
    // The character must come from characterSize, which has already held its second byte to 80 or
    // more; only the upper bound is left to test.
    return character.size() == 2 && lead == 0xC2 && uchar(character[1]) < 0xA0;
}

void ShownText::appendEscaped(QByteArray &out, QByteArrayView bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        // Without the cast a byte such as 0x9F could be negative where char is signed, and index
        // before the digits.
        const char escape[] = {'\\', 'x', digits[uchar(c) >> 4], digits[uchar(c) & 0xF]};
        out.append(escape, sizeof escape);
    }
}

QByteArray ShownText::of(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype size = characterSize(text.sliced(at));
        const QByteArrayView character = text.sliced(at, size);
        // Size 1 means either ASCII or a byte outside any character; the top bit tells them apart.
        const bool invalid = size == 1 && uchar(character[0]) >= 0x80;
        if (invalid || character == "\\" || isControl(character) || invisibleSize(character) > 0)
            appendEscaped(out, character);
        else
            out.append(character);
        at += size;
    }
    return out;
}

QString ShownText::of(QStringView text)
{
    // Escapes show UTF-8 bytes, not UTF-16 units: U+200B becomes \xE2\x80\x8B.
    return QString::fromUtf8(of(text.toUtf8()));
}

QByteArrayView ShownText::leading(QByteArrayView text, qsizetype count)
{
    qsizetype end = 0;
    // Steps over whole characters, so the cut never splits one; a count of 0 or less gives an
    // empty view. The result points into the caller's bytes, which must outlive it.
    for (qsizetype i = 0; i < count && end < text.size(); ++i)
        end += characterSize(text.sliced(end));
    return text.first(end);
}
