/*
 * Breaks a title into lines, measured by a width function the caller supplies. The constructor
 * finds the line-break opportunities and sums the widths up to each, so that a run of text between
 * two of them is later measured by subtraction. atOpportunities makes up to three lines, as even
 * as it can; hyphenated fills lines of a given width and splits words too wide for one. Breaks are
 * handed around as indices into m_breaks, not as positions in the title.
 */
#include "labels/titlebreaker.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace {

qsizetype blanksAtEnd(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.size() - end;
}

QString withoutBlanksAtEnd(const QString &text)
{
    return text.left(text.size() - blanksAtEnd(text));
}

// The grapheme clusters of text, each as its end.
QList<qsizetype> clusterEnds(const QString &text)
{
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary() gives -1 past the end. hyphenated cuts words only at these ends, so a
    // letter is not parted from its accent.
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends += at;
    return ends;
}

} // namespace

TitleBreaker::TitleBreaker(const QString &title, const Width &width)
    : m_title(title), m_width(width)
{
    m_breaks += 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, title);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < title.size();
         at = finder.toNextBoundary()) {
        if (finder.boundaryReasons() & QTextBoundaryFinder::BreakOpportunity)
            m_breaks += at;
    }
    m_breaks += title.size();
    m_before += 0;
    m_blanks += 0;
    for (qsizetype i = 0; i + 1 < m_breaks.size(); ++i) {
        const QStringView segment =
            QStringView(title).mid(m_breaks.at(i), m_breaks.at(i + 1) - m_breaks.at(i));
        const qsizetype blanks = blanksAtEnd(segment);
        // Entry i of m_before is the width up to break i, and of m_blanks that of the blanks just
        // before it. At 1 a character, "Red fox runs" has breaks and widths 0, 4, 8, 12 and blanks
        // 0, 1, 1, 0.
        m_before += m_before.constLast() + m_width(segment);
        m_blanks += blanks == 0 ? 0 : m_width(segment.last(blanks));
    }
}

QString TitleBreaker::piece(qsizetype from, qsizetype to) const
{
    return withoutBlanksAtEnd(m_title.mid(m_breaks.at(from), m_breaks.at(to) - m_breaks.at(from)));
}

double TitleBreaker::widthOf(qsizetype from, qsizetype to) const
{
    // For "Red fox runs" at 1 a character, from 0 to 2 is 8 - 0 - 1 = 7, the width of "Red fox".
    // The blanks left out are those piece cuts off.
    return m_before.at(to) - m_before.at(from) - m_blanks.at(to);
}

double TitleBreaker::widestOf(const QList<qsizetype> &breaks) const
{
    double widest = 0;
    qsizetype from = 0;
    for (const qsizetype to : breaks + QList<qsizetype>{m_breaks.size() - 1}) {
        widest = std::max(widest, widthOf(from, to));
        from = to;
    }
    return widest;
}

QStringList TitleBreaker::pieces(const QList<qsizetype> &breaks) const
{
    QStringList lines;
    qsizetype from = 0;
    for (const qsizetype to : breaks + QList<qsizetype>{m_breaks.size() - 1}) {
        lines += piece(from, to);
        from = to;
    }
    return lines;
}

std::optional<QStringList> TitleBreaker::atOpportunities(int lines) const
{
    const qsizetype segments = m_breaks.size() - 1;
    if (lines <= 1)
        return QStringList{m_title};
    // Each line needs a segment of its own; evenestThree counts on there being three.
    if (segments < lines || lines > 3)
        return std::nullopt;
    const std::optional<QList<qsizetype>> breaks = lines == 2 ? evenestTwo(0) : evenestThree();
    if (!breaks)
        return std::nullopt;
    return pieces(*breaks);
}

// The break after opportunity from that leaves the wider of the two pieces
// narrowest.
std::optional<QList<qsizetype>> TitleBreaker::evenestTwo(qsizetype from) const
{
    const qsizetype last = m_breaks.size() - 1;
    std::optional<QList<qsizetype>> best;
    double bestWidest = std::numeric_limits<double>::infinity();
    for (qsizetype at = from + 1; at < last; ++at) {
        const double widest = std::max(widthOf(from, at), widthOf(at, last));
        // "Red fox runs" at 1 a character gives 8 for the first break and 7 for the second, so
        // "Red fox" / "runs". On a tie the earlier break stays.
        if (widest < bestWidest) {
            bestWidest = widest;
            best = QList<qsizetype>{at};
        }
    }
    return best;
}

// For each first break, the best second one lies no further left than the
// best for the first break before it, so one pointer walks the title once.
std::optional<QList<qsizetype>> TitleBreaker::evenestThree() const
{
    const qsizetype last = m_breaks.size() - 1;
    const auto rest = [&](qsizetype first, qsizetype second) {
        return std::max(widthOf(first, second), widthOf(second, last));
    };
    std::optional<QList<qsizetype>> best;
    double bestWidest = std::numeric_limits<double>::infinity();
    qsizetype second = 2;
    for (qsizetype first = 1; first + 1 < last; ++first) {
        second = std::max(second, first + 1);
        // As second moves right the middle piece grows and the last shrinks, so the walk stops
        // once the wider gets wider. For "a bb ccc dddd" at 1 a character, first 1 takes second to
        // 3, widest 6; first 2 keeps it there, widest 4, and wins.
        while (second + 1 < last && rest(first, second + 1) <= rest(first, second))
            ++second;
        const QList<qsizetype> breaks{first, second};
        const double widest = widestOf(breaks);
        if (widest < bestWidest) {
            bestWidest = widest;
            best = breaks;
        }
    }
    return best;
}

std::optional<QStringList> TitleBreaker::hyphenated(double lineWidth, int mostLines) const
{
    const double hyphen = m_width(u"-");
    QStringList lines;
    QString line;
    double used = 0;
    bool inWord = false; // whether the line ends inside a word
    // Called only with text still to place, so false, at the limit of lines, means that the title
    // does not fit. The last line is added after the loop.
    const auto endLine = [&] {
        lines += inWord ? line + u'-' : withoutBlanksAtEnd(line);
        line.clear();
        used = 0;
        inWord = false;
        return lines.size() < mostLines;
    };
    for (qsizetype i = 0; i + 1 < m_breaks.size(); ++i) {
        const QString segment = m_title.mid(m_breaks.at(i), m_breaks.at(i + 1) - m_breaks.at(i));
        const double whole = m_before.at(i + 1) - m_before.at(i);
        const double inked = widthOf(i, i + 1);
        // Blanks after a word may hang over the edge, so inked is compared but whole is added. A
        // word that fits a line of its own moves there unsplit.
        if (used + inked <= lineWidth || (inked <= lineWidth && !line.isEmpty())) {
            if (used + inked > lineWidth && !endLine())
                return std::nullopt;
            line += segment;
            used += whole;
            continue;
        }
        // Wider than what is left of the line and than a line of its own.
        const QString word = withoutBlanksAtEnd(segment);
        qsizetype from = 0;
        for (const qsizetype to : clusterEnds(word)) {
            const QString cluster = word.mid(from, to - from);
            const double width = m_width(cluster);
            // Room for a hyphen is kept while more of the word follows. At 1 a character and a
            // width of 5, "abcdefgh" becomes "abcd-" / "efgh".
            const double after = to == word.size() ? 0 : hyphen;
            // A cluster wider than the line is still set on an empty one, so the loop moves on.
            // Before a word's first cluster inWord is false, and a line ended there gets no
            // hyphen.
            if (used + width + after > lineWidth && !line.isEmpty() && !endLine())
                return std::nullopt;
            line += cluster;
            used += width;
            inWord = to < word.size();
            from = to;
        }
        line += segment.mid(word.size());
        used += whole - inked;
    }
    // An empty title gives one empty line.
    if (!line.isEmpty() || lines.isEmpty())
        lines += withoutBlanksAtEnd(line);
    return lines;
}
