#pragma once

#include "labels/barcode.h"
#include "labels/labelgeometry.h"
#include "labels/labelsheet.h"
#include "labels/labelturn.h"
#include "plates/platefailure.h"

#include <optional>

class PlateRun;

// How a run's plates stand on their labels: bookplates or spine labels,
// upright or turned by a quarter.
struct PlateLayout
{
    bool spine = false;
    LabelTurn::Choice turn = LabelTurn::Choice::Auto;

    // The rooms on the sheet's labels before the plates are known: as the
    // turn asks, or, for Auto, upright, or turned down on a label taller
    // than wide where the code does not fit it upright. Nothing, with the
    // failure set, as for PlateSheets::geometryOf().
    std::optional<LabelGeometry> firstGeometry(const LabelSheet &sheet,
                                               std::optional<Barcode::Kind> code,
                                               PlateFailure &failure) const;
    // Once the run's IDs are checked: for Auto, turned down where fewer of
    // its plates are refused so; for spine labels with a QR code, the code
    // beside or under the ID. Nothing, with the failure set (Usage), when
    // the code leaves the ID no room.
    std::optional<LabelGeometry> finalGeometry(PlateRun &run, const LabelSheet &sheet,
                                               std::optional<Barcode::Kind> code,
                                               const LabelGeometry &first,
                                               PlateFailure &failure) const;

private:
    static bool tall(const LabelSheet &sheet) { return sheet.height > sheet.width; }
    std::optional<LabelGeometry> geometryOf(const LabelSheet &sheet,
                                            std::optional<Barcode::Kind> code,
                                            LabelTurn::Direction direction,
                                            PlateFailure &failure) const;
    static int refusals(PlateRun &run, const LabelGeometry &geometry, int enough);
    std::optional<LabelGeometry> turnedIfBetter(PlateRun &run, const LabelSheet &sheet,
                                                std::optional<Barcode::Kind> code,
                                                const LabelGeometry &upright) const;
};
