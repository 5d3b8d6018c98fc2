/*
 * Works out which labels have ink in the printer's unprintable edges, and words a message for
 * each. find joins the ink of each label's plates, moves it to its place on the paper and measures
 * how far it passes each edge. describe turns one such result into text, leaving out the edges
 * with depth 0.
 */
#include "labels/clippedlabels.h"

#include <QMap>
#include <QStringList>

namespace {

// Less than this is a rounding, not a clipped stroke.
constexpr double tolerance = 0.05;

double beyond(double depth)
{
    return depth > tolerance ? depth : 0;
}

} // namespace

QList<ClippedLabels::Clip> ClippedLabels::find(const LabelSheet &sheet, const QList<Drawn> &drawn,
                                               const QPointF &offset, const QMarginsF &unprintable)
{
    // A label's plates on all sheets, together.
    QMap<int, QRectF> inkOf;
    // A label not yet in the map starts with a null rectangle, which leaves the union to the ink
    // alone.
    for (const Drawn &plate : drawn)
        inkOf[plate.label] |= plate.ink;
    const QSizeF paper = sheet.paperSize();
    QList<Clip> clips;
    for (auto it = inkOf.cbegin(); it != inkOf.cend(); ++it) {
        const QRectF ink = it.value().translated(sheet.labelRect(it.key()).topLeft() + offset);
        // On paper 210 mm wide with 5 mm unprintable at the right, ink ending at 206 reaches 1 mm
        // in: 206 - (210 - 5).
        const QMarginsF depth(beyond(unprintable.left() - ink.left()),
                              beyond(unprintable.top() - ink.top()),
                              beyond(ink.right() - (paper.width() - unprintable.right())),
                              beyond(ink.bottom() - (paper.height() - unprintable.bottom())));
        if (!depth.isNull())
            clips.append({it.key() + 1, depth});
    }
    return clips;
}

QString ClippedLabels::describe(const LabelSheet &sheet, const Clip &clip)
{
    QStringList edges;
    const auto add = [&](double depth, const char *edge) {
        if (depth > 0)
            edges +=
                QStringLiteral("%1 mm at the %2").arg(depth, 0, 'f', 1).arg(QLatin1String(edge));
    };
    add(clip.depth.left(), "left");
    add(clip.depth.top(), "top");
    add(clip.depth.right(), "right");
    add(clip.depth.bottom(), "bottom");
    // The label counts from 1 but the sheet from 0; x is the column and y the row.
    const QPoint place = sheet.rowAndColumn(clip.label - 1);
    return QStringLiteral("label %1 (row %2, column %3) reaches into the edges the printer "
                          "cannot print on and will be clipped: %4")
        .arg(clip.label)
        .arg(place.y())
        .arg(place.x())
        .arg(edges.join(QStringLiteral(", ")));
}
