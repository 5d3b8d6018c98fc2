#include "idtokenscanner.h"

#include "bookidchecker.h"

#include <utility>

namespace {

// Long lines are scanned in pieces of this size, so memory stays bounded.
constexpr qsizetype pieceSize = 64 * 1024;
// The longest word looked for (11, with a pasted dash) and the byte after it.
constexpr qsizetype lookAhead = 12;

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordCharacter(char c)
{
    return isLetter(c) || isDigit(c);
}

} // namespace

IdTokenScanner::IdTokenScanner(Found found) : m_found(std::move(found)) {}

void IdTokenScanner::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype lineBreak = bytes.indexOf('\n');
        if (lineBreak < 0) {
            m_pending += bytes;
            if (m_pending.size() >= pieceSize + lookAhead)
                scanPending(false);
            return;
        }
        m_pending += bytes.first(lineBreak);
        scanPending(true);
        ++m_line;
        bytes = bytes.sliced(lineBreak + 1);
    }
}

void IdTokenScanner::finish()
{
    if (m_pending.size() > m_next)
        scanPending(true);
}

void IdTokenScanner::scanPending(bool lineEnded)
{
    // Before the line ends, a word may only start where all of it and the
    // byte after it are already here.
    const qsizetype stop = lineEnded ? m_pending.size() : m_pending.size() - lookAhead;
    qsizetype start = m_next;
    while (start < stop) {
        const qsizetype length = tokenLengthAt(start, lineEnded);
        if (length > 0) {
            m_found(m_line, QByteArrayView(m_pending).sliced(start, length));
            start += length;
        } else {
            ++start;
        }
    }
    if (lineEnded) {
        m_pending.clear();
        m_next = 0;
    } else {
        m_pending.remove(0, start - 1); // keep the byte before the next start
        m_next = 1;
    }
}

qsizetype IdTokenScanner::tokenLengthAt(qsizetype start, bool lineEnded) const
{
    const char *text = m_pending.constData();
    const qsizetype size = m_pending.size();
    if (start > 0 && isWordCharacter(text[start - 1]))
        return 0;
    // dashLength: 0 for no dash, 1 for '-', 3 for a dash pasted from a word processor.
    const auto shapedLike = [&](qsizetype dashLength) {
        const qsizetype length = 8 + dashLength;
        const qsizetype end = start + length;
        if (end > size || (end == size && !lineEnded) || (end < size && isWordCharacter(text[end])))
            return false;
        const QByteArrayView dash(text + start + 2, dashLength);
        if (dashLength == 1 ? dash != "-"
                            : dashLength == 3 && BookIdChecker::pastedDashName(dash).isEmpty())
            return false;
        const qsizetype dataStart = end - 6;
        for (qsizetype i = start; i < end; ++i) {
            if ((i < start + 2 || i >= dataStart) && !isWordCharacter(text[i]))
                return false;
        }
        if (!isLetter(text[start]) && !isLetter(text[start + 1]))
            return false;
        int digits = 0;
        for (qsizetype i = dataStart; i < end; ++i)
            digits += isDigit(text[i]) ? 1 : 0;
        return digits >= 3;
    };
    for (const qsizetype dashLength : {3, 1, 0}) {
        if (shapedLike(dashLength))
            return 8 + dashLength;
    }
    return 0;
}
