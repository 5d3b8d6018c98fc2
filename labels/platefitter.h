#pragma once

#include "labels/glyphcheck.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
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
// than below 7 pt, at its line-break opportunities; all lines of a title
// take one size. A word that fits no line whole is broken inside, with a
// hyphen, only when nothing else fits. Nothing is set below 6 pt: a plate
// that does not fit then, or whose text holds a character that would not
// print, is refused, never cut off.
//
// Every line is shaped, so that Arabic letters join and marks sit on their
// letters; ligatures are kept off, so that an ID's "ff" stays two letters
// that text search and copying find.
class PlateFitter
{
public:
    static constexpr double largestPointSize = 12;
    static constexpr double smallestPointSize = 6;
    static constexpr double sizeStep = 0.5;
    static constexpr int mostTitleLines = 3;
    // In device units: any spacing but 0 turns ligatures off, and keeps
    // kerning and the joining of letters.
    static constexpr double letterSpacing = 0.02;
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
    // for this label at 6 pt". A title wider than three lines at 6 pt is
    // refused before any break is tried.
    Plate fit(const QStringList &lines, const QSizeF &room);

    QFont fontAt(double pointSize) const;
    QPaintDevice *device() const { return m_device; }

private:
    static Plate refused(const QString &reason, int line);
    std::optional<QString> lineFault(const QStringList &lines, int line, double width);
    bool tooLongForThreeLines(const QString &title, double width) const;
    std::optional<Plate> fitWhole(const QStringList &lines, const QList<QStringList> &titles,
                                  const QSizeF &room) const;
    std::optional<Plate> fitHyphenated(const QStringList &lines, const class TitleBreaker &breaker,
                                       const QSizeF &room) const;
    Plate tooTall(const QStringList &lines, const QList<QStringList> &titles,
                  const class TitleBreaker &breaker, const QSizeF &room) const;
    std::optional<Plate> fitUnder(double cap, const QStringList &lines, const QStringList &title,
                                  const QSizeF &room) const;
    double largestFitting(const QString &text, double cap, double width) const;
    double measuredFitting(const QString &text, double cap, double width) const;
    double walkStart(const QString &text, double cap, double width, double atCap) const;
    bool piecesFit(const QStringList &pieces, double size, double width) const;
    QFontMetricsF metricsAt(double pointSize) const;
    double advance(const QString &text, double pointSize) const;

    QPaintDevice *m_device;
    QFont m_font;
    GlyphCheck m_glyphs;
    // Every plate has the same owner line, and titles repeat: sizes found
    // are kept, by text, cap and width.
    mutable QHash<std::pair<QString, std::pair<double, double>>, double> m_fitting;
    // Lines are measured at the steps between the smallest and largest size.
    mutable QHash<double, QFontMetricsF> m_metrics;
    mutable QHash<std::pair<QString, double>, double> m_advances;
};
