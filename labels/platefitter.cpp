#include "platefitter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>

#include <optional>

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

PlateFitter::Plate PlateFitter::refused(const QString &reason)
{
    Plate plate;
    plate.refusal = reason;
    return plate;
}

QSizeF PlateFitter::deviceSize(const QSizeF &millimetres) const
{
    return {millimetres.width() * m_device->logicalDpiX() / 25.4,
            millimetres.height() * m_device->logicalDpiY() / 25.4};
}

PlateFitter::Plate PlateFitter::fit(const QStringList &lines, const QSizeF &room)
{
    for (const QString &line : lines) {
        if (!drawable(line))
            return refused(
                QStringLiteral("no installed font can draw a character of \"%1\"").arg(line));
    }
    for (double cap = largestPointSize; cap >= smallestPointSize; cap -= sizeStep) {
        if (const std::optional<Plate> plate = fitUnder(cap, lines, room))
            return *plate;
    }
    for (int i = 0; i < lines.size(); ++i) {
        const bool last = i == lines.size() - 1;
        if (largestFitting(lines.at(i), smallestPointSize, room.width()) == 0 && !last) {
            return refused(QStringLiteral("line %1 is too long for the label even at %2 pt")
                               .arg(i + 1)
                               .arg(smallestPointSize));
        }
    }
    return refused(
        QStringLiteral("the lines do not fit the label even at %1 pt with the title on two lines")
            .arg(smallestPointSize));
}

// Every line at the largest size up to cap that fits the width; the last
// (the title) on two lines when it fits on one at no size. Nothing when a
// line fits at no size or the lines are too tall together.
std::optional<PlateFitter::Plate> PlateFitter::fitUnder(double cap, const QStringList &lines,
                                                        const QSizeF &room) const
{
    QStringList shown = lines;
    if (!shown.isEmpty() && largestFitting(shown.last(), cap, room.width()) == 0)
        shown = shown.mid(0, shown.size() - 1) + broken(shown.last());
    Plate plate;
    double y = 0;
    for (const QString &text : shown) {
        const double size = largestFitting(text, cap, room.width());
        if (size == 0)
            return std::nullopt;
        const QFontMetricsF metrics(fontAt(size), m_device);
        plate.lines += Line{text, size, y + metrics.ascent()};
        y += metrics.height();
    }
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

// At the blank nearest its middle, or in the middle when it has none.
QStringList PlateFitter::broken(const QString &title)
{
    const qsizetype middle = title.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title.at(i).isSpace() && (best < 0 || std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    }
    if (best < 0)
        return {title.left(middle), title.mid(middle)};
    return {title.left(best).trimmed(), title.mid(best + 1).trimmed()};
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
