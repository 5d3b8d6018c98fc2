#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QPaintDevice;

// Fits the lines of a bookplate into a label as a typesetter would: each
// line gets the largest font size up to a cap at which it fits the label's
// width, and all of them must fit its height. The title, the last line, is
// broken onto two lines rather than set below 9 pt, and onto three rather
// than below 7 pt; all lines of a title take one size. Nothing is set below
// 6 pt: a plate that does not fit then, or whose text holds a character no
// installed font can draw, is refused, never cut off.
class PlateFitter
{
public:
    static constexpr double largestPointSize = 12;
    static constexpr double smallestPointSize = 6;
    static constexpr double sizeStep = 0.5;
    static constexpr int mostTitleLines = 3;
    // A title on n lines (from 1) is broken once more below this size.
    static double breakBelow(int titleLines)
    {
        return titleLines == 1 ? 9 : titleLines == 2 ? 7 : 0;
    }

    struct Line
    {
        QString text;
        double pointSize = 0;
        double baseline = 0; // from the top of the text room, in device units
        double indent = 0;   // from the left of the text room, in device units
    };

    struct Plate
    {
        QList<Line> lines;
        double height = 0; // of all the lines, in device units
        double width = 0;  // to the right end of the widest line
        double indent = 0; // of the line that starts leftmost
        QString refusal;   // why it does not fit; empty when it does
        // The line the refusal is about, from 0; -1 when it is about all.
        int refusedLine = -1;
    };

    // device sets the resolution the sizes are measured at.
    PlateFitter(QPaintDevice *device, const QFont &font);

    // A size in mm, in device units.
    QSizeF deviceSize(const QSizeF &millimetres) const;
    // A refusal of a single line says what is wrong with it: "is too long
    // for this label at 6 pt".
    Plate fit(const QStringList &lines, const QSizeF &room);

    QFont fontAt(double pointSize) const;
    QPaintDevice *device() const { return m_device; }

private:
    static Plate refused(const QString &reason, int line);
    std::optional<Plate> fitUnder(double cap, const QStringList &lines, int titleLines,
                                  const QSizeF &room) const;
    double largestFitting(const QString &text, double cap, double width) const;
    double measuredFitting(const QString &text, double cap, double width) const;
    static QStringList broken(const QString &title, int pieces);
    bool drawable(const QString &text);
    bool anyFontHas(char32_t character);

    QPaintDevice *m_device;
    QFont m_font;
    QSet<char32_t> m_drawable;
    QSet<char32_t> m_undrawable;
    // Every plate has the same owner line, and titles repeat: sizes found
    // are kept, by text, cap and width.
    mutable QHash<std::pair<QString, std::pair<double, double>>, double> m_fitting;
};
