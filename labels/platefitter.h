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

// Fits the lines of a bookplate into a label: each line gets the largest
// font size up to a cap, never below 6 pt, at which it fits the label's
// width, and all of them must fit its height; a title too long at 6 pt is
// broken onto a second line. A plate that still does not fit, or whose text
// holds a character no installed font can draw, is refused: nothing is ever
// cut off.
class PlateFitter
{
public:
    static constexpr double largestPointSize = 12;
    static constexpr double smallestPointSize = 6;
    static constexpr double sizeStep = 0.5;

    struct Line
    {
        QString text;
        double pointSize = 0;
        double baseline = 0; // from the top of the text room, in device units
    };

    struct Plate
    {
        QList<Line> lines;
        double height = 0; // of all the lines, in device units
        QString refusal;   // why it does not fit; empty when it does
    };

    // device sets the resolution the sizes are measured at.
    PlateFitter(QPaintDevice *device, const QFont &font);

    // A size in mm, in device units.
    QSizeF deviceSize(const QSizeF &millimetres) const;
    Plate fit(const QStringList &lines, const QSizeF &room);

    QFont fontAt(double pointSize) const;

private:
    static Plate refused(const QString &reason);
    std::optional<Plate> fitUnder(double cap, const QStringList &lines, const QSizeF &room) const;
    double largestFitting(const QString &text, double cap, double width) const;
    double measuredFitting(const QString &text, double cap, double width) const;
    static QStringList broken(const QString &title);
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
