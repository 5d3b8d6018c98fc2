/*
 * Finds the label geometry in two steps, the first without any plates. firstGeometry() tells
 * whether the sheet can be used at all; its result goes into finalGeometry(), which fits the run's
 * plates to decide on a turn and then sets the room for a spine's QR code. Both steps share
 * geometryOf(), which holds the fallback for spine labels. Callers must judge by the returned
 * optional, as a failure may be filled in even where a geometry is returned.
 */
#include "plates/platelayout.h"

#include "labels/spinelabel.h"
#include "plates/platerun.h"
#include "plates/platesheets.h"

namespace {

LabelTurn::Direction directionOf(LabelTurn::Choice choice)
{
    switch (choice) {
    case LabelTurn::Choice::Down:
        return LabelTurn::Direction::Down;
    case LabelTurn::Choice::Up:
        return LabelTurn::Direction::Up;
    case LabelTurn::Choice::No:
    case LabelTurn::Choice::Auto:
        // Auto begins upright like No; whether it turns is decided by the callers, which look at
        // the choice itself.
        break;
    }
    return LabelTurn::Direction::No;
}

} // namespace

std::optional<LabelGeometry> PlateLayout::firstGeometry(const LabelSheet &sheet,
                                                        std::optional<Barcode::Kind> code,
                                                        PlateFailure &failure) const
{
    std::optional<LabelGeometry> geometry = geometryOf(sheet, code, directionOf(turn), failure);
    // Only Auto on a tall label gets a second try; a direction the user chose is never changed.
    if (geometry || turn != LabelTurn::Choice::Auto || !tall(sheet))
        return geometry;
    PlateFailure turnedFailure;
    geometry = geometryOf(sheet, code, LabelTurn::Direction::Down, turnedFailure);
    // Upright's reason is the one to give: the label is as the user chose it.
    return geometry;
}

std::optional<LabelGeometry> PlateLayout::finalGeometry(PlateRun &run, const LabelSheet &sheet,
                                                        std::optional<Barcode::Kind> code,
                                                        const LabelGeometry &first,
                                                        PlateFailure &failure) const
{
    LabelGeometry geometry = first;
    // A first geometry that is turned already means upright had failed, so there is nothing to
    // compare.
    if (turn == LabelTurn::Choice::Auto && tall(sheet) && !first.turn.turned()) {
        if (const std::optional<LabelGeometry> turned = turnedIfBetter(run, sheet, code, first))
            geometry = *turned;
    }
    if (!spine || code != Barcode::Kind::QrCode)
        return geometry;
    // One fixed text is encoded for the whole run, so the geometry does not depend on any plate's
    // ID.
    const std::optional<Barcode> widest = Barcode::encode(*code, "Tf-1a2b3c", failure.message);
    if (!widest) {
        failure.kind = PlateFailure::Kind::System;
        return std::nullopt;
    }
    std::optional<LabelGeometry> spineGeometry =
        SpineLabel::geometry(geometry.turn.box(), *widest, run.fitter(), failure.message);
    if (!spineGeometry) {
        failure.kind = PlateFailure::Kind::Usage;
        return std::nullopt;
    }
    // SpineLabel is given only the box, so the turn has to be carried over here.
    spineGeometry->turn = geometry.turn;
    return spineGeometry;
}

// A spine label's QR code may stand under the ID where it does not fit
// beside it.
std::optional<LabelGeometry> PlateLayout::geometryOf(const LabelSheet &sheet,
                                                     std::optional<Barcode::Kind> code,
                                                     LabelTurn::Direction direction,
                                                     PlateFailure &failure) const
{
    std::optional<LabelGeometry> geometry =
        PlateSheets::geometryOf(sheet, code, failure, direction);
    // Only a Usage failure leads to the code under the ID; a System failure is returned as it is.
    if (geometry || !spine || code != Barcode::Kind::QrCode ||
        failure.kind != PlateFailure::Kind::Usage)
        return geometry;
    const LabelTurn turn{direction, QSizeF(sheet.width, sheet.height)};
    QString error;
    const std::optional<Barcode> widest = Barcode::encode(*code, "Tf-1a2b3c", error);
    // The failure still holds the reason from PlateSheets, and this error is dropped.
    if (!widest)
        return std::nullopt;
    geometry = SpineLabel::codeUnder(turn.box(), *widest);
    if (geometry)
        geometry->turn = turn;
    return geometry;
}

// The plates are fitted upright first; only when some are refused is the
// turned label tried, and taken when it refuses fewer.
std::optional<LabelGeometry> PlateLayout::turnedIfBetter(PlateRun &run, const LabelSheet &sheet,
                                                         std::optional<Barcode::Kind> code,
                                                         const LabelGeometry &upright) const
{
    const int uprightRefusals = refusals(run, upright, int(run.count()));
    if (uprightRefusals == 0)
        return std::nullopt;
    PlateFailure failure;
    const std::optional<LabelGeometry> turned =
        geometryOf(sheet, code, LabelTurn::Direction::Down, failure);
    // The upright count is the limit for the turned one: with 5 refused upright, counting ends at
    // the fifth refusal. 4 would win, while a tie at 5 keeps the label upright.
    if (!turned || refusals(run, *turned, uprightRefusals) >= uprightRefusals)
        return std::nullopt;
    return turned;
}

// How many of the plates to make are refused, counted up to enough, or
// until the run is stopped.
int PlateLayout::refusals(PlateRun &run, const LabelGeometry &geometry, int enough)
{
    int refused = 0;
    for (const qsizetype plate : run.made()) {
        // Stop is asked before each plate is fitted, and after a stop the count covers only the
        // plates fitted so far. The count rises only for a refusal, as && skips the rest for a
        // plate that fits.
        if (run.stopped() ||
            (!run.fitted(plate, geometry).refusal.isEmpty() && ++refused >= enough))
            break;
    }
    return refused;
}
