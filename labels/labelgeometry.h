#pragma once

#include "labels/barcode.h"
#include "labels/labelturn.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// Where the text and the barcode of a plate go inside a label, in mm from
// the label's top left corner; the same for every label of a sheet, as
// every ID has nine characters.
struct LabelGeometry
{
    // Blank room kept round everything inside a label, in mm.
    static constexpr double padding = 1.5;

    QRectF text;
    QRectF code;       // the room for the code; empty without one
    double module = 0; // the width of a module of the code
    // The text and code rooms lie in the turn's box, which is the label
    // itself unless the plate is turned.
    LabelTurn turn;

    // Where a code of this width in modules goes: centred in the code's room.
    QRectF codeRect(const Barcode &code) const;

    // Without a barcode, all the room is the text's. A QR code stands at the
    // right, as tall as the label allows (its modules 0.5 to 0.6 mm, leaving
    // the text as much room as a reliable code allows); a
    // Code 128 along the bottom, as wide as it allows (0.25 to 0.4 mm).
    // The code given is the widest one the plates can have. Nothing, with
    // error set, when it does not fit at its smallest.
    static std::optional<LabelGeometry> of(const QSizeF &label, const Barcode *code,
                                           QString &error);
};
