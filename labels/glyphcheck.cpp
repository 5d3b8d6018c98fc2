/*
 * Finds the first part of a text that would print as nothing. A text is split into grapheme
 * clusters, and each cluster is checked first for characters no installed font has, then by laying
 * it out and looking for glyph outlines. Answers are remembered per text, per cluster and per
 * character, since font lookups and layouts are repeated for the same titles. The caches hold for
 * the one font and device given at construction.
 */
#include "labels/glyphcheck.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace {

// Clusters and characters kept, enough for the titles of a catalogue.
constexpr qsizetype keptCap = 4096;

// Unicode's Default_Ignorable_Code_Point: drawn as nothing on purpose.
bool defaultIgnorable(char32_t c)
{
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
        {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x206F},   {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const auto &range) { return c >= range.first && c <= range.second; });
}

bool needsNoInk(char32_t c)
{
    return QChar::isSpace(c) || defaultIgnorable(c);
}

} // namespace

GlyphCheck::GlyphCheck(const QFont &font, QPaintDevice *device) : m_font(font), m_device(device) {}

std::optional<GlyphCheck::Undrawable> GlyphCheck::firstUndrawable(const QString &text)
{
    // Every plate has the same owner line, and titles repeat.
    auto known = m_texts.constFind(text);
    if (known == m_texts.cend()) {
        // A full cache is emptied whole, which bounds its memory; what is asked again is worked
        // out again. It is emptied before the insert, so the iterator used below stays valid.
        if (m_texts.size() >= keptCap)
            m_texts.clear();
        known = m_texts.insert(text, firstUndrawableCluster(text));
    }
    return *known;
}

std::optional<GlyphCheck::Undrawable> GlyphCheck::firstUndrawableCluster(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    // The finder returns -1 past the last boundary, so an empty text ends the loop at once and has
    // no fault.
    for (qsizetype to = finder.toNextBoundary(); to > 0; to = finder.toNextBoundary()) {
        const QString cluster = text.mid(from, to - from);
        from = to;
        auto found = m_clusters.constFind(cluster);
        if (found == m_clusters.cend()) {
            if (m_clusters.size() >= keptCap)
                m_clusters.clear();
            found = m_clusters.insert(cluster, clusterFault(cluster));
        }
        if (*found)
            return *found;
    }
    return std::nullopt;
}

std::optional<GlyphCheck::Undrawable> GlyphCheck::clusterFault(const QString &cluster)
{
    const QList<uint> characters = cluster.toUcs4();
    const auto inked = std::find_if_not(characters.cbegin(), characters.cend(), needsNoInk);
    // A cluster of spaces or invisible characters alone is meant to leave no ink, so it passes.
    if (inked == characters.cend())
        return std::nullopt;
    const QFontMetricsF metrics(m_font);
    for (const char32_t character : characters) {
        // A character missing from the chosen font is no fault when another family has it, as Qt's
        // layout can fall back to that one.
        if (!needsNoInk(character) && !metrics.inFontUcs4(character) && !anyFontHas(character))
            return Undrawable{Fault::NoFont, character};
    }
    // These are the characters that may have a glyph without an outline: for a letter followed by
    // U+FE0F, one.
    const int blanks = int(std::count_if(characters.cbegin(), characters.cend(), needsNoInk));
    if (!drawnWithOutlines(cluster, blanks))
        return Undrawable{Fault::NoOutline, char32_t(*inked)};
    return std::nullopt;
}

bool GlyphCheck::anyFontHas(char32_t character)
{
    const auto known = m_inSomeFont.constFind(character);
    if (known != m_inSomeFont.cend())
        return *known;
    // Asking each family is slow, so the answer is kept per character, whether found or not.
    const QStringList families = QFontDatabase::families();
    const bool has = std::any_of(families.cbegin(), families.cend(), [&](const QString &family) {
        return QFontMetricsF(QFont(family)).inFontUcs4(character);
    });
    if (m_inSomeFont.size() >= keptCap)
        m_inSomeFont.clear();
    m_inSomeFont.insert(character, has);
    return has;
}

// As the cluster is laid out and drawn: some glyph has an outline, and the
// glyphs without one (or the missing glyph, 0) are no more than the blanks
// and invisible characters of the cluster.
bool GlyphCheck::drawnWithOutlines(const QString &cluster, int blanks) const
{
    // Laid out for the device, so that fonts and metrics are those of the output. Glyph runs exist
    // only after a line has been created.
    QTextLayout layout(cluster, m_font, m_device);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int withOutline = 0;
    int without = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        for (const quint32 glyph : run.glyphIndexes()) {
            // Glyph 0 stands for a missing character, so its box does not count as ink even though
            // it may have an outline.
            if (glyph != 0 && !font.pathForGlyph(glyph).isEmpty())
                ++withOutline;
            else
                ++without;
        }
    }
    // With blanks 1, one glyph with an outline and one without pass; two without fail, as one of
    // them stands for a character that needs ink.
    return withOutline > 0 && without <= blanks;
}
