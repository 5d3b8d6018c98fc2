#pragma once

#include "checker/bookidchecker.h"
#include "labels/labelgeometry.h"
#include "labels/platefitter.h"
#include "plates/plate.h"
#include "plates/platefailure.h"
#include "plates/plateselection.h"
#include "plates/platesettings.h"
#include "plates/platetable.h"

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class PlateCatalogues;

// The books chosen, as the command line chooses them.
struct PlateChoice
{
    bool all = false;
    QStringList rows; // "12-40", "Books!12-40": see PlateSelection::addRows()
    QStringList ids;
    QStringList idsFrom; // files of IDs, one a line
};

// Turns the chosen books of the catalogues into plates, step by step:
// choose() the rows, checkIds(), then fit() their lines on a label. Each
// plate is kept as a few numbers and its texts in one block, so that a
// catalogue of many books is not held as many strings; plate() makes the
// value of one.
class PlateRun
{
public:
    // Plates are fitted at this resolution, the PDF's: fine enough that a
    // barcode module or a 6 pt letter is drawn exactly.
    static constexpr int resolution = 1200;

    PlateRun(const QList<PlateTable> &tables, const PlateSettings &settings);

    // Asked before each plate is checked, fitted or drawn: true ends the
    // step early, with the plates after it as they were.
    void setStop(std::function<bool()> stop) { m_stop = std::move(stop); }
    bool stopped() const { return m_stop && m_stop(); }

    // The rows the choice names, each once, in the order chosen; the
    // catalogues are read again for them. Afterwards notes() say why a
    // range holds no book, problems() which IDs asked for or chosen cannot
    // have a plate.
    std::optional<PlateFailure> choose(const PlateChoice &choice, PlateCatalogues &catalogues);
    QStringList notes() const { return m_notes; }
    QStringList problems() const { return m_problems; }
    // The rows chosen whose ID stands on other rows too, taken back.
    QList<Plate> duplicates() const;

    // Marks each bad ID, and returns those plates, in order.
    QList<Plate> checkIds();
    // Spine labels hold the ID alone, without the owner line and the prefix.
    void setSpine(bool spine) { m_spine = spine; }
    bool spine() const { return m_spine; }
    // Marks each plate whose lines do not fit the label's text room, and
    // returns those plates, in order.
    QList<Plate> fit(const LabelGeometry &geometry);
    // A plate's lines fitted into the text room, as a bookplate or a spine
    // label; refusal says why they do not fit. Kept from fit() for the first
    // keptFits plates, fitted again for the others, so that a run of a few
    // sheets is fitted once and a catalogue of many books is not held.
    PlateFitter::Plate fitted(qsizetype index, const LabelGeometry &geometry);
    static constexpr qsizetype keptFits = 4096;

    qsizetype count() const { return m_plates.size(); }
    Plate plate(qsizetype index) const;
    // The plates to make, by index, in order.
    QList<qsizetype> made() const;
    // The chosen books that get no plate: bad, refused, duplicate or not
    // found.
    int unmade() const { return m_unmade; }

    // Its ID with its dash, as the window shows it; empty for a bad ID.
    QByteArray shownIdOf(qsizetype index) const;
    // Its three lines: the owner line, the prefixed ID and the title.
    QStringList linesOf(qsizetype index) const;
    QString placeOf(qsizetype index) const;

    const PlateSettings &settings() const { return m_settings; }
    // Measures at resolution; fitted plates are drawn at it too.
    PlateFitter &fitter() { return *m_fitter; }

private:
    struct Refusal
    {
        QString why;
        bool forSettings = false;
    };
    struct Entry
    {
        PlateSelection::Chosen chosen;
        Plate::State state = Plate::State::Good;
    };

    std::optional<PlateFailure> readIdList(const QString &path, PlateSelection &selection) const;
    QString refusalOf(const PlateFitter::Plate &plate) const;
    PlateFitter::Plate fittedAfresh(qsizetype index, const LabelGeometry &geometry);
    std::pair<QSizeF, QSizeF> fitsKey(const LabelGeometry &geometry) const;
    Plate plateOf(const PlateSelection::Chosen &chosen) const;

    const QList<PlateTable> &m_tables;
    PlateSettings m_settings;
    QList<Entry> m_plates;
    QByteArray m_texts; // the IDs and titles of m_plates and m_duplicates
    QList<PlateSelection::Duplicate> m_duplicates;
    QHash<qsizetype, QStringList> m_reports;     // of the bad plates
    QHash<qsizetype, Refusal> m_refusals;        // of the refused plates
    QHash<qsizetype, PlateFitter::Plate> m_fits; // of the first plates, in m_fitsFor
    std::pair<QSizeF, QSizeF> m_fitsFor;
    QStringList m_notes;
    QStringList m_problems;
    int m_unmade = 0;
    std::function<bool()> m_stop;
    bool m_spine = false;
    // Made once, as it learns its layout slowly; its checks change nothing
    // that is seen.
    mutable BookIdChecker m_checker;
    std::unique_ptr<QBuffer> m_measure;
    std::unique_ptr<QPdfWriter> m_measuring;
    std::unique_ptr<PlateFitter> m_fitter;
};
