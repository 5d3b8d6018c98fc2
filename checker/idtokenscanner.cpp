#include "checker/idtokenscanner.h"

#include "checker/lineends.h"
#include "checker/showntext.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// A word may start only where all of it (11 bytes with a pasted UTF-8 dash,
// more with invisible characters in it) and the byte after it are at hand.
constexpr qsizetype lookAhead = 48;
// The longest word with invisible characters that may be an ID: one that
// ends before the last bytes a piece may cut an invisible character in.
constexpr qsizetype longestHiding = lookAhead - 4;

// MaybeInvisible: the first byte of an invisible character, and of others.
enum Class : unsigned char { Other = 0, Letter = 1, Digit = 2, LineBreak = 4, MaybeInvisible = 8 };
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
    table['\r'] = LineBreak;
    for (const int lead : {0xC2, 0xD8, 0xE1, 0xE2, 0xEF})
        table[lead] = MaybeInvisible;
    return table;
}

constexpr std::array<unsigned char, 256> classOf = classTable();

unsigned char classAt(const char *text, qsizetype at)
{
    return classOf[static_cast<unsigned char>(text[at])];
}

qsizetype invisibleAt(const unsigned char *at, const unsigned char *end)
{
    if (classOf[*at] != MaybeInvisible)
        return 0;
    return ShownText::invisibleSize(QByteArrayView(at, end - at));
}

} // namespace

IdTokenScanner::IdTokenScanner(Found found, qsizetype pieceSize)
    : m_found(std::move(found)), m_pieceSize(pieceSize), m_buffer(pieceSize + lookAhead + 1)
{}

void IdTokenScanner::feed(QByteArrayView bytes)
{
    feed(bytes, ShownText::isAscii(bytes));
}

void IdTokenScanner::feed(QByteArrayView bytes, bool ascii)
{
    m_ascii = m_keptAscii && ascii;
    while (!bytes.isEmpty()) {
        const qsizetype taken = std::min(bytes.size(), m_pieceSize + lookAhead - m_kept);
        std::memcpy(m_buffer.data() + m_kept, bytes.data(), size_t(taken));
        bytes = bytes.sliced(taken);
        const qsizetype size = m_kept + taken;
        const qsizetype keepFrom = scan(size, false);
        if (keepFrom > 0)
            m_before = m_buffer[size_t(keepFrom - 1)];
        m_kept = size - keepFrom;
        std::memmove(m_buffer.data(), m_buffer.data() + keepFrom, size_t(m_kept));
        m_keptAscii = m_ascii || ShownText::isAscii(QByteArrayView(m_buffer.data(), m_kept));
        m_ascii = m_keptAscii && ascii;
    }
}

void IdTokenScanner::finish()
{
    m_ascii = m_keptAscii;
    scan(m_kept, true);
    m_kept = 0;
    m_keptAscii = true;
    m_inWord = false;
    m_before = 0;
}

qsizetype IdTokenScanner::scan(qsizetype size, bool ended)
{
    return m_ascii ? scanBuffer<false>(size, ended) : scanBuffer<true>(size, ended);
}

// Scans the first size bytes of the buffer; returns where the bytes start
// that must wait for the next piece. A line break put after them stops
// every loop, so that no loop needs to test for the end. ASCII alone holds
// no invisible character, so its scan does not look for one.
template <bool mayHoldInvisibles> qsizetype IdTokenScanner::scanBuffer(qsizetype size, bool ended)
{
    m_buffer[size_t(size)] = '\n';
    const auto *text = reinterpret_cast<const unsigned char *>(m_buffer.data());
    const unsigned char *const end = text + size;
    // The first byte of an invisible character whose rest the next piece
    // may bring: it waits, as the start of a word does.
    const auto cutShort = [&](const unsigned char *at) {
        return !ended && classOf[*at] == MaybeInvisible && end - at < 3;
    };
    const unsigned char *at = text;
    if (m_inWord) {
        if constexpr (mayHoldInvisibles) {
            at = pastWord(at, end);
            if (cutShort(at))
                return at - text;
        } else {
            while (classOf[*at] & wordClass)
                ++at;
        }
        m_inWord = at == end;
    }
    for (;;) {
        unsigned char kind = Other;
        while ((kind = classOf[*at]) == Other)
            ++at;
        if (kind == LineBreak) {
            if (at == end)
                return size;
            m_line += LineEnds::endsLine(*at, at > text ? at[-1] : uchar(m_before));
            ++at;
            continue;
        }
        if constexpr (mayHoldInvisibles) {
            if (cutShort(at))
                return at - text;
            if (kind == MaybeInvisible && invisibleAt(at, end) == 0) {
                ++at;
                continue;
            }
        }
        const unsigned char *const start = at;
        // Near the end of a piece only: the branches are told so, as the
        // layout of this loop is what a scan costs.
        if (end - start < lookAhead && !ended) [[unlikely]]
            return start - text;
        while (classOf[*at] & wordClass)
            ++at;
        if (at == end && !ended) [[unlikely]] {
            m_inWord = true; // longer than any ID
            return size;
        }
        if constexpr (mayHoldInvisibles) {
            if (cutShort(at)) {
                m_inWord = true;
                return at - text;
            }
            if (kind == MaybeInvisible || invisibleAt(at, end) > 0) {
                at = scanWithInvisibles(start, end);
                if (at == end && !ended)
                    return size;
                if (cutShort(at))
                    return at - text;
                continue;
            }
        }
        const qsizetype length = at - start;
        if (length == 8 && isIdShaped(start - text, start - text + 2)) {
            report(start - text, 8);
        } else if (length == 2) {
            const qsizetype dash = dashLengthAt(at - text, size);
            const qsizetype dataStart = at - text + dash;
            if (dash > 0 && dataStart + 6 <= size && isIdShaped(start - text, dataStart) &&
                !(classOf[text[dataStart + 6]] & (wordClass | MaybeInvisible))) {
                report(start - text, 2 + dash + 6);
                at = text + dataStart + 6;
            } else if constexpr (mayHoldInvisibles) {
                if (dash > 0 && holdsMaybeInvisible(dataStart, std::min(dataStart + 7, size))) {
                    at = scanWithInvisibles(start, end);
                    if (at == end && !ended)
                        return size;
                    if (cutShort(at))
                        return at - text;
                }
            }
        }
    }
}

// Past the letters, digits and invisible characters of a word.
const unsigned char *IdTokenScanner::pastWord(const unsigned char *at, const unsigned char *end)
{
    for (;;) {
        if (classOf[*at] & wordClass)
            ++at;
        else if (const qsizetype size = invisibleAt(at, end); size > 0)
            at += size;
        else
            return at;
    }
}

bool IdTokenScanner::holdsMaybeInvisible(qsizetype from, qsizetype to) const
{
    for (qsizetype at = from; at < to; ++at) {
        if (classAt(m_buffer.data(), at) == MaybeInvisible)
            return true;
    }
    return false;
}

// A word with an invisible character in it or next to it: its visible
// characters are what is shaped like an ID, and the whole of it is reported,
// so that the checker names what hides in it. A word longer than
// longestHiding is none, so that a word is judged alike wherever a piece
// ends. Returns where the scan goes on: past a word that is no ID, where the
// scan of a piece stops when it runs to its end or to the first byte of a
// character the piece cuts short (and then m_inWord is set). A word that
// ends at any other byte, however near the end, has ended: the next piece
// may start a word of its own.
const unsigned char *IdTokenScanner::scanWithInvisibles(const unsigned char *start,
                                                        const unsigned char *end)
{
    const auto *text = reinterpret_cast<const unsigned char *>(m_buffer.data());
    std::array<unsigned char, 8> visible{};
    int count = 0;
    const auto takeRun = [&](const unsigned char *at) {
        for (;;) {
            if (classOf[*at] & wordClass) {
                if (count < int(visible.size()))
                    visible[size_t(count)] = *at;
                ++count;
                ++at;
            } else if (const qsizetype size = invisibleAt(at, end); size > 0) {
                at += size;
            } else {
                return at;
            }
        }
    };
    const unsigned char *const firstEnd = takeRun(start);
    const unsigned char *at = firstEnd;
    if (count == 2) {
        const qsizetype dash = dashLengthAt(at - text, end - text);
        if (dash > 0)
            at = takeRun(at + dash);
    }
    const bool letterFirst = (classOf[visible[0]] | classOf[visible[1]]) & Letter;
    int digits = 0;
    for (size_t i = 2; i < visible.size(); ++i)
        digits += classOf[visible[i]] == Digit;
    if (count != 8 || at - start > longestHiding || !letterFirst || digits < 3) {
        m_inWord = firstEnd == end || (classOf[*firstEnd] == MaybeInvisible && end - firstEnd < 3);
        return firstEnd;
    }
    report(start - text, at - start);
    return at;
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
