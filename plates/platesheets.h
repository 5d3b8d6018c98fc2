#pragma once

#include "labels/barcode.h"
#include "labels/clippedlabels.h"
#include "labels/labelgeometry.h"
#include "labels/labelsheet.h"
#include "labels/sheetwriter.h"
#include "plates/platefailure.h"
#include "print/printtypes.h"

#include <QIODevice>
#include <QList>
#include <QMarginsF>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class PlateRun;
class QPainter;

// The sheets of the plates a run makes, one page a sheet: drawn by one
// function for the PDF and for a preview alike, written as a PDF, and the
// attributes of a print job for them.
class PlateSheets
{
public:
    // After each sheet: how many are done of how many, and the plates (by
    // index into the made ones) from first to last on those just done;
    // false stops the writing.
    using Progress =
        std::function<bool(int sheetsDone, int sheets, qsizetype first, qsizetype last)>;

    // The rooms of the text and the code, the same on every label. Nothing,
    // with the failure set, when the code cannot be made (System) or does
    // not fit the label (Usage).
    // A turned plate is laid out in the turn's box.
    static std::optional<LabelGeometry>
    geometryOf(const LabelSheet &sheet, std::optional<Barcode::Kind> code, PlateFailure &failure,
               LabelTurn::Direction direction = LabelTurn::Direction::No);

    // The run's plates to make, as they are when this is made.
    PlateSheets(PlateRun &run, const LabelSheet &sheet, const LabelGeometry &geometry,
                const SheetWriter::Placement &placement, std::optional<Barcode::Kind> code);
    // Only these of the run's plates, good ones by index, in this order: the
    // window's choice.
    PlateSheets(PlateRun &run, const LabelSheet &sheet, const LabelGeometry &geometry,
                const SheetWriter::Placement &placement, std::optional<Barcode::Kind> code,
                const QList<qsizetype> &made);

    // The first plate whose code cannot be made, with why: "PLACE: why".
    // The codes are made here to learn that all can be, and again as each
    // is drawn. This, and clipped(), end early when the run is stopped.
    std::optional<QString> codeProblem() const;

    qsizetype plates() const { return m_made.size(); }
    int sheets() const { return m_writer.sheetsFor(m_made.size()); }
    // Of a plate to make, by its index among them.
    QString placeOf(qsizetype plate) const;
    // The label after the last plate, from 1, for the next run's --start-at.
    int nextFreeLabel() const;

    // Sheet number sheet (from 0), with the painter's coordinates in dots
    // of PlateRun::resolution from the paper's corner: a preview scales its
    // painter by its own dots per mm over PlateRun::resolution / 25.4.
    void drawSheet(QPainter &painter, int sheet);
    // Every sheet, as a PDF into file; false when drawing failed or
    // progress stopped it.
    bool writePdf(QIODevice &file, const Progress &progress);

    // The labels whose plates reach into the edges a printer cannot print
    // on (in mm).
    QList<ClippedLabels::Clip> clipped(const QMarginsF &unprintable);
    // The sheet's paper at its true size, then the user's own attributes,
    // which may replace them. A roll label asks for the queue's own name of
    // its size where queueMedia (its media-supported) has one.
    JobAttributes jobAttributes(const QList<std::pair<QString, QString>> &userOptions,
                                const QList<QByteArray> &queueMedia = {}) const;

private:
    SheetWriter::Label labelOf(qsizetype plate);

    PlateRun &m_run;
    LabelSheet m_sheet;
    LabelGeometry m_geometry;
    SheetWriter::Placement m_placement;
    std::optional<Barcode::Kind> m_code;
    SheetWriter m_writer;
    QList<qsizetype> m_made; // of the run's plates
};
