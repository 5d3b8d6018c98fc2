#include "clippedlabels.h"

#include <QStringList>

#include <algorithm>

namespace {

// Less than this is a rounding, not a clipped stroke.
constexpr double tolerance = 0.05;

double beyond(double depth)
{
    return depth > tolerance ? depth : 0;
}

} // namespace

QList<ClippedLabels::Clip> ClippedLabels::find(const LabelSheet &sheet, const QRectF &content,
                                               const QPointF &offset, const QList<int> &labels,
                                               const QMarginsF &unprintable)
{
    const QSizeF paper = sheet.paperSize();
    QList<int> sorted = labels;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<Clip> clips;
    for (const int label : std::as_const(sorted)) {
        const QRectF drawn = content.translated(sheet.labelRect(label).topLeft() + offset);
        const QMarginsF depth(beyond(unprintable.left() - drawn.left()),
                              beyond(unprintable.top() - drawn.top()),
                              beyond(drawn.right() - (paper.width() - unprintable.right())),
                              beyond(drawn.bottom() - (paper.height() - unprintable.bottom())));
        if (!depth.isNull())
            clips.append({label + 1, depth});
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
    const QPoint place = sheet.rowAndColumn(clip.label - 1);
    return QStringLiteral("label %1 (row %2, column %3) reaches into the edges the printer "
                          "cannot print on and will be clipped: %4")
        .arg(clip.label)
        .arg(place.y())
        .arg(place.x())
        .arg(edges.join(QStringLiteral(", ")));
}
