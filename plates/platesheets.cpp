/*
 * Lays a run's plates out on label sheets and draws them for preview and PDF through one
 * SheetWriter. m_made maps a plate's position on the sheets to its index in the run: positions go
 * to m_writer, indices to m_run, and mixing them up picks the wrong book. geometryOf() comes
 * first, since the constructors take its result, and codeProblem() belongs before any drawing.
 * Labels are built one at a time by labelOf() as the writer asks for them.
 */
#include "plates/platesheets.h"

#include "labels/rolllabel.h"
#include "plates/platerun.h"

#include <QPdfWriter>
#include <QSet>

#include <algorithm>
#include <utility>

std::optional<LabelGeometry> PlateSheets::geometryOf(const LabelSheet &sheet,
                                                     std::optional<Barcode::Kind> code,
                                                     PlateFailure &failure,
                                                     LabelTurn::Direction direction)
{
    const LabelTurn turn{direction, QSizeF(sheet.width, sheet.height)};
    // A Code 128 of an ID is widest when no two digits stand together, in
    // one code set.
    std::optional<Barcode> widest;
    if (code) {
        // The sample's digits 1, 2 and 3 each stand between other characters, so none can be
        // paired, and one geometry serves every label.
        widest = Barcode::encode(*code, "Tf-1a2b3c", failure.message);
        if (!widest) {
            failure.kind = PlateFailure::Kind::System;
            return std::nullopt;
        }
    }
    std::optional<LabelGeometry> geometry =
        LabelGeometry::of(turn.box(), widest ? &*widest : nullptr, failure.message);
    if (!geometry) {
        failure.kind = PlateFailure::Kind::Usage;
        return std::nullopt;
    }
    // LabelGeometry::of() was given only the turn's box, so the direction is added here before the
    // geometry is handed out.
    geometry->turn = turn;
    return geometry;
}

PlateSheets::PlateSheets(PlateRun &run, const LabelSheet &sheet, const LabelGeometry &geometry,
                         const SheetWriter::Placement &placement, std::optional<Barcode::Kind> code)
    : m_run(run), m_sheet(sheet), m_geometry(geometry), m_placement(placement), m_code(code),
      m_writer(sheet, geometry, placement), m_made(run.made())
{}

PlateSheets::PlateSheets(PlateRun &run, const LabelSheet &sheet, const LabelGeometry &geometry,
                         const SheetWriter::Placement &placement, std::optional<Barcode::Kind> code,
                         const QList<qsizetype> &made)
    : m_run(run), m_sheet(sheet), m_geometry(geometry), m_placement(placement), m_code(code),
      m_writer(sheet, geometry, placement), m_made(made)
{}

// Whether a code can be made of a text depends on its length and on the
// kind of its bytes alone, as it is made again when drawn: one text of each
// such shape is encoded, which for good IDs is one in all.
std::optional<QString> PlateSheets::codeProblem() const
{
    if (!m_code)
        return std::nullopt;
    QSet<std::pair<qsizetype, bool>> tried;
    for (const qsizetype plate : m_made) {
        // A stopped run also ends in "no problem", so that answer covers all plates only when the
        // run was not stopped.
        if (m_run.stopped())
            break;
        const QByteArray text = m_run.shownIdOf(plate);
        const bool plain = std::all_of(text.cbegin(), text.cend(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '-';
        });
        const std::pair<qsizetype, bool> shape{text.size(), plain};
        // Two plain IDs of 9 characters share the shape (9, true), so the second is skipped. A
        // text with any other byte is encoded every time, because its shape does not tell which
        // byte it holds.
        if (plain && tried.contains(shape))
            continue;
        tried.insert(shape);
        QString error;
        if (!Barcode::encode(*m_code, text, error))
            return m_run.placeOf(plate) + QStringLiteral(": ") + error;
    }
    return std::nullopt;
}

QString PlateSheets::placeOf(qsizetype plate) const
{
    return m_run.placeOf(m_made.at(plate));
}

int PlateSheets::nextFreeLabel() const
{
    // labelOf() counts from 0, so one step leads to the next label and another to counting from 1.
    // With 24 labels a sheet, a last plate on label 4 gives 6, and one on label 23 gives 25, which
    // wraps to 1 on a new sheet.
    const int next = m_writer.labelOf(m_made.size() - 1) + 2;
    return next > m_sheet.labelsPerSheet() ? 1 : next;
}

// Its code made again each time, and its lines fitted again beyond the
// plates the run keeps, so that fitted plates and their codes are never all
// held.
SheetWriter::Label PlateSheets::labelOf(qsizetype plate)
{
    const qsizetype index = m_made.at(plate);
    SheetWriter::Label label{m_run.fitted(index, m_geometry), std::nullopt};
    if (m_code) {
        QString error;
        // A failure here leaves the label without its code and the error unreported, which is why
        // codeProblem() has to be asked beforehand.
        label.code = Barcode::encode(*m_code, m_run.shownIdOf(index), error);
    }
    return label;
}

void PlateSheets::drawSheet(QPainter &painter, int sheet)
{
    m_writer.drawSheet(
        painter, m_run.fitter(), sheet, m_made.size(),
        [&](qsizetype plate) { return labelOf(plate); }, PlateRun::resolution / 25.4);
}

bool PlateSheets::writePdf(QIODevice &file, const Progress &progress)
{
    const qsizetype count = m_made.size();
    const int sheets = this->sheets();
    QPdfWriter pdf(&file);
    // The painter's unit must be one dot of PlateRun::resolution, the scale drawSheet() draws at
    // too, or PDF and preview would differ in size.
    pdf.setResolution(PlateRun::resolution);
    pdf.setTitle(QStringLiteral("Bookplates"));
    qsizetype first = 0;
    const auto sheetDone = [&](int done) {
        qsizetype last = first;
        // Sheets count from 0 but done is a number of sheets, so plates on sheets below done are
        // finished. With 30 plates on sheets of 24, the first call reports 0 to 23 and the second
        // 24 to 29. Starting at first relies on each sheet holding at least one plate.
        while (last + 1 < count && m_writer.sheetOf(last + 1) < done)
            ++last;
        const bool goOn = progress(done, sheets, first, last);
        first = last + 1;
        return goOn;
    };
    return m_writer.write(
        pdf, m_run.fitter(), count, [&](qsizetype plate) { return labelOf(plate); }, sheetDone);
}

QList<ClippedLabels::Clip> PlateSheets::clipped(const QMarginsF &unprintable)
{
    QList<ClippedLabels::Drawn> drawn;
    const double perMillimetre = PlateRun::resolution / 25.4;
    // Each label is built, measured and let go; only its number and the extent of its ink are
    // kept, at the PDF's own dots per millimetre.
    for (qsizetype i = 0; i < m_made.size() && !m_run.stopped(); ++i)
        drawn += {m_writer.labelOf(i), m_writer.inkOf(labelOf(i), perMillimetre)};
    return ClippedLabels::find(m_sheet, drawn, m_placement.offset, unprintable);
}

JobAttributes PlateSheets::jobAttributes(const QList<std::pair<QString, QString>> &userOptions,
                                         const QList<QByteArray> &queueMedia) const
{
    JobAttributes options{{"media", RollLabel::mediaFor(m_sheet, queueMedia)},
                          {"print-scaling", "none"}};
    for (const auto &[name, value] : userOptions) {
        const QByteArray key = name.toUtf8();
        // Removing before appending keeps each name once: a user's "media" replaces the sheet's,
        // and of two user options with one name the last counts.
        options.removeIf([&](const auto &option) { return option.first == key; });
        options.append({key, value.toUtf8()});
    }
    return options;
}
