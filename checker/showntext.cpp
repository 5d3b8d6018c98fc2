#include "checker/showntext.h"

namespace {

bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

// The well-formed sequences of the Unicode standard: no overlong form, no
// surrogate, nothing above U+10FFFF.
qsizetype ShownText::characterSize(QByteArrayView text)
{
    if (text.isEmpty())
        return 0;
    const auto byte = [&](qsizetype i) { return i < text.size() ? uchar(text[i]) : uchar(0); };
    const uchar lead = byte(0);
    qsizetype size = 1;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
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
    for (qsizetype at = 0; at < text.size(); at += characterSize(text.sliced(at)))
        ++count;
    return count;
}

// C0 and DEL in ASCII; C1 is U+0080 to U+009F, C2 80 to C2 9F in UTF-8.
bool ShownText::isControl(QByteArrayView character)
{
    const uchar lead = uchar(character[0]);
    if (character.size() == 1)
        return lead < 0x20 || lead == 0x7F;
    return character.size() == 2 && lead == 0xC2 && uchar(character[1]) < 0xA0;
}

void ShownText::appendEscaped(QByteArray &out, QByteArrayView bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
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
        const bool invalid = size == 1 && uchar(character[0]) >= 0x80;
        if (invalid || character == "\\" || isControl(character))
            appendEscaped(out, character);
        else
            out.append(character);
        at += size;
    }
    return out;
}

QString ShownText::of(QStringView text)
{
    return QString::fromUtf8(of(text.toUtf8()));
}

QByteArrayView ShownText::leading(QByteArrayView text, qsizetype count)
{
    qsizetype end = 0;
    for (qsizetype i = 0; i < count && end < text.size(); ++i)
        end += characterSize(text.sliced(end));
    return text.first(end);
}
