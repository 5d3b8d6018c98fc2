#include "checker/idtokenscanner.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// Text is scanned in pieces of this size.
constexpr qsizetype pieceSize = 64 * 1024;
// A word may start only where all of it (11 bytes with a pasted UTF-8 dash)
// and the byte after it are at hand.
constexpr qsizetype lookAhead = 12;

enum Class : unsigned char { Other = 0, Letter = 1, Digit = 2, LineBreak = 4 };
constexpr unsigned char wordClass = Letter | Digit;

constexpr std::array<unsigned char, 256> classTable()
{
    std::array<unsigned char, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = Letter;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = Letter;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = Digit;
    table['\n'] = LineBreak;
    return table;
}

constexpr std::array<unsigned char, 256> classOf = classTable();

unsigned char classAt(const char *text, qsizetype at)
{
    return classOf[static_cast<unsigned char>(text[at])];
}

} // namespace

IdTokenScanner::IdTokenScanner(Found found)
    : m_found(std::move(found)), m_buffer(pieceSize + lookAhead + 1)
{}

void IdTokenScanner::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype taken = std::min(bytes.size(), pieceSize + lookAhead - m_kept);
        std::memcpy(m_buffer.data() + m_kept, bytes.data(), size_t(taken));
        bytes = bytes.sliced(taken);
        const qsizetype size = m_kept + taken;
        const qsizetype keepFrom = scan(size, false);
        m_kept = size - keepFrom;
        std::memmove(m_buffer.data(), m_buffer.data() + keepFrom, size_t(m_kept));
    }
}

void IdTokenScanner::finish()
{
    scan(m_kept, true);
    m_kept = 0;
    m_inWord = false;
}

// Scans the first size bytes of the buffer; returns where the bytes start
// that must wait for the next piece. A line break put after them stops
// every loop, so that no loop needs to test for the end.
qsizetype IdTokenScanner::scan(qsizetype size, bool ended)
{
    m_buffer[size_t(size)] = '\n';
    const auto *text = reinterpret_cast<const unsigned char *>(m_buffer.data());
    const unsigned char *const end = text + size;
    const unsigned char *at = text;
    if (m_inWord) {
        while (classOf[*at] & wordClass)
            ++at;
        m_inWord = at == end;
    }
    for (;;) {
        unsigned char kind = Other;
        while ((kind = classOf[*at]) == Other)
            ++at;
        if (kind == LineBreak) {
            if (at == end)
                return size;
            ++m_line;
            ++at;
            continue;
        }
        const unsigned char *const start = at;
        if (!ended && end - start < lookAhead)
            return start - text;
        while (classOf[*at] & wordClass)
            ++at;
        if (at == end && !ended) {
            m_inWord = true; // longer than any ID
            return size;
        }
        const qsizetype length = at - start;
        if (length == 8 && isIdShaped(start - text, start - text + 2)) {
            report(start - text, 8);
        } else if (length == 2) {
            const qsizetype dash = dashLengthAt(at - text, size);
            const qsizetype dataStart = at - text + dash;
            if (dash > 0 && dataStart + 6 <= size && isIdShaped(start - text, dataStart) &&
                !(classOf[text[dataStart + 6]] & wordClass)) {
                report(start - text, 2 + dash + 6);
                at = text + dataStart + 6;
            }
        }
    }
}

// The length of a dash, typed or pasted, at a place in the buffer; 0 for none.
qsizetype IdTokenScanner::dashLengthAt(qsizetype at, qsizetype size) const
{
    const auto *text = reinterpret_cast<const unsigned char *>(m_buffer.data());
    if (at >= size)
        return 0;
    if (text[at] == '-' || text[at] == 0x96)
        return 1;
    if (text[at] != 0xE2 || at + 2 >= size)
        return 0;
    const unsigned char second = text[at + 1];
    const unsigned char third = text[at + 2];
    const bool pasted =
        (second == 0x80 && (third == 0x93 || third == 0x91)) || (second == 0x88 && third == 0x92);
    return pasted ? 3 : 0;
}

// The two characters at start and the six at dataStart are a word's ID
// characters: a letter among the first two, three digits among the last six,
// and all of them letters or digits.
bool IdTokenScanner::isIdShaped(qsizetype start, qsizetype dataStart) const
{
    const char *text = m_buffer.data();
    const unsigned char first = classAt(text, start);
    const unsigned char second = classAt(text, start + 1);
    if (!((first | second) & Letter) || !(first & wordClass) || !(second & wordClass))
        return false;
    int digits = 0;
    for (qsizetype i = dataStart; i < dataStart + 6; ++i) {
        const unsigned char kind = classAt(text, i);
        if (!(kind & wordClass))
            return false;
        digits += kind == Digit;
    }
    return digits >= 3;
}

void IdTokenScanner::report(qsizetype start, qsizetype length)
{
    m_foundAny = true;
    m_found(m_line, QByteArrayView(m_buffer.data() + start, length));
}
