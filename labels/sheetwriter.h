#pragma once

#include "labels/barcode.h"
#include "labels/labelgeometry.h"
#include "labels/labelsheet.h"
#include "labels/platefitter.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

class QPdfWriter;

// Draws fitted plates onto label sheets, one page a sheet, in the order
// given, from the label --start-at names on the first sheet on.
class SheetWriter
{
public:
    struct Placement
    {
        int startAt = 1; // the first free label of the first sheet, from 1
        QPointF offset;  // mm, moving everything to match a printer
        bool outline = false;
    };

    // A plate as it is drawn: its fitted lines, and its barcode if any.
    struct Label
    {
        PlateFitter::Plate plate;
        std::optional<Barcode> code;
    };

    // After each sheet: how many are done; false stops the run.
    using Progress = std::function<bool(int sheetsDone)>;
    // The plate of number index, asked for once each, in order, so that no
    // more than one is held at a time.
    using LabelSource = std::function<Label(qsizetype index)>;

    SheetWriter(const LabelSheet &sheet, const LabelGeometry &geometry, const Placement &placement);

    int sheetsFor(qsizetype plates) const;
    // The sheet (from 0) and label index on it of plate number index.
    int sheetOf(qsizetype index) const;
    int labelOf(qsizetype index) const;

    // Where a plate's text and code lie in its label, in mm from the
    // label's corner, for plates fitted at perMillimetre device units.
    QRectF inkOf(const Label &plate, double perMillimetre) const;

    // Sets up the writer's paper with zero margins and draws plates 0 to
    // count - 1; false when progress stopped it or painting could not begin.
    bool write(QPdfWriter &writer, PlateFitter &fitter, qsizetype count, const LabelSource &labelAt,
               const Progress &progress) const;

    // Sheet number sheet (from 0) of the plates 0 to count - 1, with
    // painter's coordinates in device units of perMillimetre, as the plates
    // were fitted: the same drawing for the PDF and a preview.
    void drawSheet(class QPainter &painter, PlateFitter &fitter, int sheet, qsizetype count,
                   const LabelSource &labelAt, double perMillimetre) const;

private:
    static QFont fontOn(const class QPainter &painter, QFont font, double perMillimetre);
    void drawOutlines(class QPainter &painter, double perMillimetre) const;
    void drawLabel(class QPainter &painter, PlateFitter &fitter, const QRectF &label,
                   const Label &plate, double perMillimetre) const;
    void drawPlate(class QPainter &painter, PlateFitter &fitter, const QPointF &corner,
                   const Label &plate, double perMillimetre) const;

    LabelSheet m_sheet;
    LabelGeometry m_geometry;
    Placement m_placement;
};
