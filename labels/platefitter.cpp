#include "labels/platefitter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>

#include <algorithm>
#include <optional>

namespace {

// Sizes kept of texts fitted, enough for the titles that repeat.
constexpr qsizetype fittingCap = 4096;

} // namespace

PlateFitter::PlateFitter(QPaintDevice *device, const QFont &font) : m_device(device), m_font(font)
{
    // Without shaping, "ff" in an ID stays two letters in the PDF rather
    // than a ligature that text search and copying do not find.
    m_font.setStyleStrategy(QFont::StyleStrategy(m_font.styleStrategy() | QFont::PreferNoShaping));
}

QFont PlateFitter::fontAt(double pointSize) const
{
    QFont font = m_font;
    font.setPointSizeF(pointSize);
    return font;
}

QSizeF PlateFitter::deviceSize(const QSizeF &millimetres) const
{
    return {millimetres.width() * m_device->logicalDpiX() / 25.4,
            millimetres.height() * m_device->logicalDpiY() / 25.4};
}

PlateFitter::Plate PlateFitter::refused(const QString &reason, int line)
{
    Plate plate;
    plate.refusal = reason;
    plate.refusedLine = line;
    return plate;
}

PlateFitter::Plate PlateFitter::fit(const QStringList &lines, const QSizeF &room)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (!drawable(lines.at(i)))
            return refused(QStringLiteral("holds a character no installed font can draw"), i);
    }
    for (int i = 0; i < lines.size(); ++i) {
        const bool title = i == lines.size() - 1;
        for (const QString &piece :
             title ? broken(lines.at(i), mostTitleLines) : QStringList{lines.at(i)}) {
            if (largestFitting(piece, smallestPointSize, room.width()) == 0) {
                return refused(
                    QStringLiteral("is too long for this label at %1 pt%2")
                        .arg(smallestPointSize)
                        .arg(title ? QStringLiteral(", even on %1 lines").arg(mostTitleLines)
                                   : QString()),
                    i);
            }
        }
    }
    // The largest sizes first, the title on as few lines as its size
    // allows; then, when the label is too low for that, on any number.
    for (const bool breakEarly : {true, false}) {
        for (double cap = largestPointSize; cap >= smallestPointSize; cap -= sizeStep) {
            for (int titleLines = 1; titleLines <= mostTitleLines; ++titleLines) {
                const std::optional<Plate> plate = fitUnder(cap, lines, titleLines, room);
                if (plate &&
                    (!breakEarly || plate->lines.constLast().pointSize >= breakBelow(titleLines)))
                    return *plate;
            }
        }
    }
    return refused(QStringLiteral("the lines do not fit the label even at %1 pt with the title "
                                  "on %2 lines")
                       .arg(smallestPointSize)
                       .arg(mostTitleLines),
                   -1);
}

// Every line at the largest size up to cap that fits the width, the title
// on titleLines lines of one size. Nothing when a line fits at no size or
// the lines are too tall together.
std::optional<PlateFitter::Plate> PlateFitter::fitUnder(double cap, const QStringList &lines,
                                                        int titleLines, const QSizeF &room) const
{
    if (lines.isEmpty())
        return Plate{};
    const QStringList title = broken(lines.constLast(), titleLines);
    if (title.size() < titleLines)
        return std::nullopt;
    double titleSize = cap;
    for (const QString &piece : title)
        titleSize = std::min(titleSize, largestFitting(piece, cap, room.width()));
    Plate plate;
    double y = 0;
    const auto add = [&](const QString &text, double size) {
        const QFontMetricsF metrics(fontAt(size), m_device);
        plate.lines += Line{text, size, y + metrics.ascent()};
        plate.width = std::max(plate.width, metrics.horizontalAdvance(text));
        y += metrics.height();
    };
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const double size = largestFitting(lines.at(i), cap, room.width());
        if (size == 0)
            return std::nullopt;
        add(lines.at(i), size);
    }
    if (titleSize == 0)
        return std::nullopt;
    for (const QString &piece : title)
        add(piece, titleSize);
    if (y > room.height())
        return std::nullopt;
    plate.height = y;
    return plate;
}

double PlateFitter::largestFitting(const QString &text, double cap, double width) const
{
    const std::pair<QString, std::pair<double, double>> key(text, {cap, width});
    const auto found = m_fitting.constFind(key);
    if (found != m_fitting.cend())
        return *found;
    const double size = measuredFitting(text, cap, width);
    // Each plate's ID line is new: the sizes kept are bounded, so that
    // memory does not grow with the plates.
    if (m_fitting.size() >= fittingCap)
        m_fitting.clear();
    m_fitting.insert(key, size);
    return size;
}

// 0 when the text is wider than width even at the smallest size.
double PlateFitter::measuredFitting(const QString &text, double cap, double width) const
{
    for (double size = cap; size >= smallestPointSize; size -= sizeStep) {
        if (QFontMetricsF(fontAt(size), m_device).horizontalAdvance(text) <= width)
            return size;
    }
    return 0;
}

// At the blanks that leave the longest piece shortest, or evenly by
// letters when it has too few blanks.
QStringList PlateFitter::broken(const QString &title, int pieces)
{
    if (pieces <= 1)
        return {title};
    QList<qsizetype> blanks;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title.at(i).isSpace())
            blanks += i;
    }
    if (blanks.size() < pieces - 1) {
        if (title.size() < pieces)
            return {title};
        QStringList even;
        for (int piece = 0; piece < pieces; ++piece) {
            const qsizetype from = title.size() * piece / pieces;
            even += title.mid(from, title.size() * (piece + 1) / pieces - from);
        }
        return even;
    }
    // Two or three pieces: every choice of blanks is tried.
    QList<qsizetype> best;
    qsizetype bestLongest = title.size() + 1;
    const auto consider = [&](const QList<qsizetype> &breaks) {
        qsizetype from = 0;
        qsizetype longest = 0;
        for (const qsizetype at : breaks + QList<qsizetype>{title.size()}) {
            longest = std::max(longest, at - from);
            from = at + 1;
        }
        if (longest < bestLongest) {
            bestLongest = longest;
            best = breaks;
        }
    };
    for (qsizetype first = 0; first < blanks.size(); ++first) {
        if (pieces == 2) {
            consider({blanks.at(first)});
            continue;
        }
        for (qsizetype second = first + 1; second < blanks.size(); ++second)
            consider({blanks.at(first), blanks.at(second)});
    }
    QStringList lines;
    qsizetype from = 0;
    for (const qsizetype at : best + QList<qsizetype>{title.size()}) {
        lines += title.mid(from, at - from).trimmed();
        from = at + 1;
    }
    return lines;
}

bool PlateFitter::drawable(const QString &text)
{
    const QFontMetricsF metrics(m_font);
    for (const char32_t character : text.toUcs4()) {
        if (QChar::isSpace(character) || metrics.inFontUcs4(character))
            continue;
        if (!anyFontHas(character))
            return false;
    }
    return true;
}

bool PlateFitter::anyFontHas(char32_t character)
{
    if (m_drawable.contains(character))
        return true;
    if (m_undrawable.contains(character))
        return false;
    for (const QString &family : QFontDatabase::families()) {
        if (QFontMetricsF(QFont(family)).inFontUcs4(character)) {
            m_drawable.insert(character);
            return true;
        }
    }
    m_undrawable.insert(character);
    return false;
}
