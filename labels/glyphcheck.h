#pragma once

#include <QFont>
#include <QHash>
#include <QString>

#include <optional>

class QPaintDevice;

// Whether a text prints as ink: every character in some installed font, and
// every glyph drawn for it with an outline. A colour emoji font has glyphs
// without outlines, bitmaps that a PDF embeds and draws as nothing.
class GlyphCheck
{
public:
    enum class Fault { NoFont, NoOutline };
    struct Undrawable
    {
        Fault fault;
        char32_t character;
    };

    GlyphCheck(const QFont &font, QPaintDevice *device);

    // The first grapheme cluster of text that would not print, by its
    // first character that needs ink; nothing when all print.
    std::optional<Undrawable> firstUndrawable(const QString &text);

private:
    std::optional<Undrawable> firstUndrawableCluster(const QString &text);
    std::optional<Undrawable> clusterFault(const QString &cluster);
    bool anyFontHas(char32_t character);
    bool drawnWithOutlines(const QString &cluster, int blanks) const;

    QFont m_font;
    QPaintDevice *m_device;
    QHash<QString, std::optional<Undrawable>> m_texts;
    QHash<QString, std::optional<Undrawable>> m_clusters;
    QHash<char32_t, bool> m_inSomeFont;
};
