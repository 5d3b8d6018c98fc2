#include "labels/platefitter.h"

#include "labels/titlebreaker.h"

#include <QFontMetricsF>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Sizes kept of texts fitted, enough for the titles that repeat.
constexpr qsizetype fittingCap = 4096;
// No line of text holds more characters than this a millimetre, marks on
// letters included: a title longer than three lines of them is refused
// unmeasured, whatever it holds.
constexpr double mostCharactersPerMillimetre = 64;

QFont withoutLigatures(QFont font)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, PlateFitter::letterSpacing);
    return font;
}

QString codePoint(char32_t character)
{
    return QStringLiteral("U+%1").arg(uint(character), 4, 16, QChar(u'0')).toUpper();
}

} // namespace

PlateFitter::PlateFitter(QPaintDevice *device, const QFont &font)
    : m_device(device), m_font(withoutLigatures(font)), m_glyphs(m_font, device)
{}

QFont PlateFitter::fontAt(double pointSize) const
{
    QFont font = m_font;
    font.setPointSizeF(pointSize);
    return font;
}

// At 300 dpi, 67 mm are 67 * 300 / 25.4 = 791.3 units. Each direction has its own resolution.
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
    if (lines.isEmpty())
        return Plate{};
    for (int i = 0; i < lines.size(); ++i) {
        if (const std::optional<QString> fault = lineFault(lines, i, room.width()))
            return refused(*fault, i);
    }
    const TitleBreaker breaker(lines.constLast(), [this](QStringView text) {
        return advance(text.toString(), largestPointSize);
    });
    QList<QStringList> titles; // on 1, 2 and 3 lines; empty where it cannot be
    for (int titleLines = 1; titleLines <= mostTitleLines; ++titleLines)
        titles += breaker.atOpportunities(titleLines).value_or(QStringList());
    if (std::optional<Plate> plate = fitWhole(lines, titles, room))
        return *plate;
    if (std::optional<Plate> plate = fitHyphenated(lines, breaker, room))
        return *plate;
    return tooTall(lines, titles, breaker, room);
}

// What keeps line i off any label this wide, checked in order of cost: a
// title far too long is never measured piece by piece.
std::optional<QString> PlateFitter::lineFault(const QStringList &lines, int line, double width)
{
    const bool title = line == lines.size() - 1;
    const QString &text = lines.at(line);
    if (title && tooLongForThreeLines(text, width)) {
        return QStringLiteral("is too long for this label at %1 pt, even on %2 lines")
            .arg(smallestPointSize)
            .arg(mostTitleLines);
    }
    if (const std::optional<GlyphCheck::Undrawable> undrawable = m_glyphs.firstUndrawable(text)) {
        return (undrawable->fault == GlyphCheck::Fault::NoFont
                    ? QStringLiteral("holds a character no installed font can draw (%1)")
                    : QStringLiteral("holds a character that only a colour font has, which "
                                     "prints as nothing (%1)"))
            .arg(codePoint(undrawable->character));
    }
    // Widths grow with the size: a line that fits at no size up to the
    // largest is too wide at the smallest, and the size found is the fit's.
    if (!title && largestFitting(text, largestPointSize, width) == 0)
        return QStringLiteral("is too long for this label at %1 pt").arg(smallestPointSize);
    return std::nullopt;
}

bool PlateFitter::tooLongForThreeLines(const QString &title, double width) const
{
    const double millimetres = width * 25.4 / m_device->logicalDpiX();
    if (title.size() > mostTitleLines * millimetres * mostCharactersPerMillimetre)
        return true;
    return advance(title, smallestPointSize) > mostTitleLines * width;
}

// The largest sizes first, the title on as few lines as its size allows;
// then, when the label is too low for that, on any number.
std::optional<PlateFitter::Plate> PlateFitter::fitWhole(const QStringList &lines,
                                                        const QList<QStringList> &titles,
                                                        const QSizeF &room) const
{
    for (const bool breakEarly : {true, false}) {
        for (double cap = largestPointSize; cap >= smallestPointSize; cap -= sizeStep) {
            for (int titleLines = 1; titleLines <= mostTitleLines; ++titleLines) {
                const QStringList &title = titles.at(titleLines - 1);
                if (title.isEmpty())
                    continue;
                const std::optional<Plate> plate = fitUnder(cap, lines, title, room);
                if (plate &&
                    (!breakEarly || plate->lines.constLast().pointSize >= breakBelow(titleLines)))
                    return plate;
            }
        }
    }
    return std::nullopt;
}

// The last resort: words broken inside, as fitWhole() prefers: on as few
// lines as their size allows, then on any number.
std::optional<PlateFitter::Plate> PlateFitter::fitHyphenated(const QStringList &lines,
                                                             const TitleBreaker &breaker,
                                                             const QSizeF &room) const
{
    for (const bool breakEarly : {true, false}) {
        for (int mostLines = 1; mostLines <= mostTitleLines; ++mostLines) {
            for (double cap = largestPointSize; cap >= smallestPointSize; cap -= sizeStep) {
                // The breaker measures at the largest size.
                const std::optional<QStringList> title =
                    breaker.hyphenated(room.width() * largestPointSize / cap, mostLines);
                const std::optional<Plate> plate =
                    title ? fitUnder(cap, lines, *title, room) : std::nullopt;
                if (!plate)
                    continue;
                if (!breakEarly ||
                    plate->lines.constLast().pointSize >= breakBelow(int(title->size())))
                    return plate;
                break; // smaller caps set it smaller still: on more lines, then
            }
        }
    }
    return std::nullopt;
}

// Every line fits the width at 6 pt, so the label is too low: says how
// many lines at the least, and how much room they need.
PlateFitter::Plate PlateFitter::tooTall(const QStringList &lines, const QList<QStringList> &titles,
                                        const TitleBreaker &breaker, const QSizeF &room) const
{
    std::optional<QStringList> title;
    for (const QStringList &candidate : titles) {
        if (!candidate.isEmpty() && piecesFit(candidate, smallestPointSize, room.width())) {
            title = candidate;
            break;
        }
    }
    if (!title) {
        title =
            breaker.hyphenated(room.width() * largestPointSize / smallestPointSize, mostTitleLines);
    }
    if (!title || !piecesFit(*title, smallestPointSize, room.width())) {
        return refused(QStringLiteral("is too long for this label at %1 pt, even on %2 lines")
                           .arg(smallestPointSize)
                           .arg(mostTitleLines),
                       int(lines.size() - 1));
    }
    const qsizetype count = lines.size() - 1 + title->size();
    const double perMillimetre = m_device->logicalDpiY() / 25.4;
    const double needed = count * metricsAt(smallestPointSize).height() / perMillimetre;
    return refused(QStringLiteral("the %1 lines are taller than the label even at %2 pt: they "
                                  "need %3 mm, the label has room for %4 mm")
                       .arg(count)
                       .arg(smallestPointSize)
                       .arg(needed, 0, 'f', 1)
                       .arg(room.height() / perMillimetre, 0, 'f', 1),
                   -1);
}

bool PlateFitter::piecesFit(const QStringList &pieces, double size, double width) const
{
    return std::all_of(pieces.cbegin(), pieces.cend(),
                       [&](const QString &piece) { return advance(piece, size) <= width; });
}

// Every line at the largest size up to cap that fits the width, the title's
// lines at one size. Nothing when a line fits at no size or the lines are
// too tall together.
std::optional<PlateFitter::Plate> PlateFitter::fitUnder(double cap, const QStringList &lines,
                                                        const QStringList &title,
                                                        const QSizeF &room) const
{
    double titleSize = cap;
    for (const QString &piece : title)
        titleSize = std::min(titleSize, largestFitting(piece, cap, room.width()));
    if (titleSize == 0)
        return std::nullopt;
    Plate plate;
    double y = 0;
    const auto add = [&](const QString &text, double size) {
        const QFontMetricsF metrics = metricsAt(size);
        plate.lines += Line{text, size, y + metrics.ascent()};
        plate.width = std::max(plate.width, advance(text, size));
        y += metrics.height();
    };
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const double size = largestFitting(lines.at(i), cap, room.width());
        if (size == 0)
            return std::nullopt;
        add(lines.at(i), size);
    }
    for (const QString &piece : title)
        add(piece, titleSize);
    if (y > room.height())
        return std::nullopt;
    plate.height = y;
    return plate;
}

double PlateFitter::largestFitting(const QString &text, double cap, double width) const
{
    // Below the largest cap the size found under it holds as long as it is
    // under the cap: the sizes above it were tried and do not fit.
    if (cap < largestPointSize) {
        const auto underLargest = m_fitting.constFind({text, {largestPointSize, width}});
        if (underLargest != m_fitting.cend() && *underLargest <= cap)
            return *underLargest;
    }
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
    const double atCap = advance(text, cap);
    if (atCap <= width)
        return cap;
    for (double size = walkStart(text, cap, width, atCap); size >= smallestPointSize;
         size -= sizeStep) {
        if (advance(text, size) <= width)
            return size;
    }
    return 0;
}

// Where the walk down from cap may start: widths grow with the size, near
// enough in proportion, so the size that cap's width points to, once the
// step above it is measured too wide; else the step under cap.
double PlateFitter::walkStart(const QString &text, double cap, double width, double atCap) const
{
    const double steps = std::floor((cap * width / atCap - smallestPointSize) / sizeStep);
    const double pointed = smallestPointSize + std::max(0.0, steps) * sizeStep;
    const double above = pointed + sizeStep;
    if (above >= cap || advance(text, above) <= width)
        return cap - sizeStep;
    return pointed;
}

QFontMetricsF PlateFitter::metricsAt(double pointSize) const
{
    auto found = m_metrics.constFind(pointSize);
    if (found == m_metrics.cend())
        found = m_metrics.emplace(pointSize, fontAt(pointSize), m_device);
    return *found;
}

// Each measure is a shaping: a line is measured once a size, for its fit
// at every cap and for its place.
double PlateFitter::advance(const QString &text, double pointSize) const
{
    const std::pair<QString, double> key(text, pointSize);
    const auto found = m_advances.constFind(key);
    if (found != m_advances.cend())
        return *found;
    const double width = metricsAt(pointSize).horizontalAdvance(text);
    if (m_advances.size() >= fittingCap)
        m_advances.clear();
    m_advances.insert(key, width);
    return width;
}
