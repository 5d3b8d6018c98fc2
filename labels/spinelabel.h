#pragma once

#include "labels/barcode.h"
#include "labels/labelgeometry.h"
#include "labels/platefitter.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// A spine label: the ID alone, as large as it fits, each line centred. On
// one line it keeps its dash ("Tf-12929a"); on a label taller than wide, or
// in a room for it taller than wide (beside a code), it may stand stacked,
// broken where its parts meet and without the dash, as the clipboard has it:
// "Tf" / "129" / "29a" (check and century letters; year and month; day and
// serial) or "Tf" / "12929a", whichever is larger. Nothing is set below the
// fitter's smallest size, and nothing is cut off.
class SpineLabel
{
public:
    static constexpr double largestPointSize = 72;

    // The ways the ID may be set, one line first.
    static QList<QStringList> stackings(const QString &shownId, bool stacked);
    // room in the fitter's device units; box, the label as the plate is laid
    // out on it, in any unit.
    static PlateFitter::Plate fit(const PlateFitter &fitter, const QString &shownId,
                                  const QSizeF &room, const QSizeF &box);
    static bool mayStack(const QSizeF &room, const QSizeF &box)
    {
        return box.height() > box.width() || room.height() > room.width();
    }

    // The rooms of the ID and its code in a box of this size (mm): a code
    // beside the ID, or, in a box taller than wide, under it, whichever
    // sets a wide ID larger. Nothing, with error set, when the code leaves
    // the ID no room at the smallest size.
    static std::optional<LabelGeometry> geometry(const QSizeF &box, const Barcode &widest,
                                                 const PlateFitter &fitter, QString &error);

    // A QR code as wide as the room allows at the bottom of a box taller
    // than wide; nothing where it does not fit.
    static std::optional<LabelGeometry> codeUnder(const QSizeF &box, const Barcode &code);

private:
    static double largestFitting(const PlateFitter &fitter, const QStringList &lines,
                                 const QSizeF &room);
    static bool fits(const PlateFitter &fitter, const QStringList &lines, double size,
                     const QSizeF &room);
};
