/*
 * Decides which media name a print job for a label sheet asks for. mediaFor() ties the steps
 * together: is() picks out one-label sheets on custom paper, and matchingMedia() compares their
 * size with each name the queue supports, read into mm by sizeOf(). Other sheets, and rolls that
 * no name matches, keep the sheet's own media name.
 */
#include "labels/rolllabel.h"

#include <QRegularExpression>

#include <cmath>

// A full-sheet label on A4 or Letter is a sheet, not a roll: the paper is
// one of no standard size.
bool RollLabel::is(const LabelSheet &sheet)
{
    const QSizeF paper = sheet.paperSize();
    return sheet.paper.id() == QPageSize::Custom && sheet.labelsPerSheet() == 1 &&
           std::abs(paper.width() - sheet.width) <= slack &&
           std::abs(paper.height() - sheet.height) <= slack;
}

std::optional<QSizeF> RollLabel::sizeOf(const QByteArray &media)
{
    static const QRegularExpression name(
        QStringLiteral(R"(^[a-z0-9]+_([a-z0-9.-]+)_(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)(mm|in)$)"));
    const QRegularExpressionMatch match = name.match(QString::fromLatin1(media));
    if (!match.hasMatch() || match.captured(1) == u"min" || match.captured(1) == u"max")
        return std::nullopt;
    // Inches become mm here, so a name ending in 4x6in gives 101.6 by 152.4.
    const double unit = match.captured(4) == u"in" ? 25.4 : 1;
    return QSizeF(match.captured(2).toDouble() * unit, match.captured(3).toDouble() * unit);
}

std::optional<QByteArray> RollLabel::matchingMedia(const QSizeF &size,
                                                   const QList<QByteArray> &supported)
{
    const auto apart = [](const QSizeF &a, const QSizeF &b) {
        return std::max(std::abs(a.width() - b.width()), std::abs(a.height() - b.height()));
    };
    // The turned size is tried only after every name has failed the given way round: a name 0.9 mm
    // off upright wins over an exact turned one.
    for (const QSizeF &wanted : {size, size.transposed()}) {
        std::optional<QByteArray> nearest;
        double nearestApart = mediaSlack;
        for (const QByteArray &media : supported) {
            const std::optional<QSizeF> mediaSize = sizeOf(media);
            // The bound shrinks to the nearest size found so far; on a tie the later name wins.
            if (mediaSize && apart(*mediaSize, wanted) <= nearestApart) {
                nearestApart = apart(*mediaSize, wanted);
                nearest = media;
            }
        }
        if (nearest)
            return nearest;
    }
    return std::nullopt;
}

QByteArray RollLabel::mediaFor(const LabelSheet &sheet, const QList<QByteArray> &supported)
{
    if (!is(sheet))
        return sheet.mediaName();
    return matchingMedia(sheet.paperSize(), supported).value_or(sheet.mediaName());
}
