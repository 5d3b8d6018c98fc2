/*
 * Reads a choice of catalogue rows and IDs into a list of plates, then narrows it by changing each
 * plate's state rather than removing it, so an index names the same plate from choose() to the
 * end. A plate starts as good; checkIds() marks the bad ones and fit() tries only those still
 * good, so the steps run in that order. IDs and titles stay in one shared text block that the
 * entries point into, while reports, refusals and fits are kept aside by index. The count of
 * unmade books grows through all three steps.
 */
#include "plates/platerun.h"

#include "bookplates/bookplatelines.h"
#include "catalogue/catalogue.h"
#include "catalogue/cataloguereader.h"
#include "checker/checkreport.h"
#include "checker/showntext.h"
#include "labels/spinelabel.h"
#include "plates/platecatalogues.h"
#include "settings/settingsfolder.h"

#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>

// Keeps a reference to the tables, so the caller's list must outlive the run; the settings are
// copied. The PDF writer serves only for measuring, on a buffer in memory.
PlateRun::PlateRun(const QList<PlateTable> &tables, const PlateSettings &settings)
    : m_tables(tables), m_settings(settings), m_measure(std::make_unique<QBuffer>()),
      m_measuring(std::make_unique<QPdfWriter>(m_measure.get()))
{
    m_measure->open(QIODevice::WriteOnly);
    // Set before the fitter gets the device, so that its measures are taken at the resolution the
    // plates are drawn at.
    m_measuring->setResolution(resolution);
    m_fitter = std::make_unique<PlateFitter>(m_measuring.get(),
                                             QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

// To be called once a run: plates are appended, but the text block they point into is replaced. On
// a failure no plate has been added yet.
std::optional<PlateFailure> PlateRun::choose(const PlateChoice &choice, PlateCatalogues &catalogues)
{
    // The order of the requests decides the order of the plates: a row that both the whole
    // catalogue and a range name stands where the whole catalogue puts it, as that was asked
    // first.
    PlateSelection selection(m_tables);
    if (choice.all)
        selection.addAll();
    for (const QString &spec : choice.rows) {
        QString error;
        if (!selection.addRows(spec, error))
            return PlateFailure{PlateFailure::Kind::Usage, error};
    }
    for (const QString &id : choice.ids)
        selection.addId(id);
    for (const QString &path : choice.idsFrom) {
        if (std::optional<PlateFailure> failure = readIdList(path, selection))
            return failure;
    }
    // Each row is matched against the requests as it is offered, so all of them must be in the
    // selection by now.
    if (!catalogues.offerRows(selection))
        return PlateFailure{PlateFailure::Kind::System, catalogues.error()};
    // Sorts the ID rows that dropDuplicates() then searches by halves, so it must come first. Both
    // add problems and unmade books, which are therefore read only afterwards.
    selection.finish();
    selection.dropDuplicates();
    m_notes = selection.notes();
    m_problems = selection.problems();
    // If ten rows are chosen and two of them share an ID, 2 is added here; one bad and one refused
    // plate later make it 4, and made() lists the other 6.
    m_unmade += selection.unmade();
    for (const PlateSelection::Chosen &chosen : selection.chosen())
        m_plates += Entry{chosen};
    m_duplicates = selection.duplicates();
    m_texts = selection.texts();
    return std::nullopt;
}

// One ID a line, each with its place for what is said of it; blank lines
// and what follows a '#' are passed over, so that a list may be annotated.
std::optional<PlateFailure> PlateRun::readIdList(const QString &path,
                                                 PlateSelection &selection) const
{
    QFile file(path);
    QString text;
    QString error;
    if (!file.open(QIODevice::ReadOnly))
        return PlateFailure{PlateFailure::Kind::System,
                            path + QStringLiteral(": ") + file.errorString()};
    if (!CatalogueReader::decodeText(file.readAll(), text, error))
        return PlateFailure{PlateFailure::Kind::System, path + QStringLiteral(": ") + error};
    // The pair \r\n is tried first, or it would count as two line ends and put the later line
    // numbers out.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n")); // as LineEnds has it
    const QStringList lines = text.split(lineEnd);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString id = lines.at(i).section(u'#', 0, 0).trimmed();
        // The index counts blank and comment lines too, so the number is the one an editor shows.
        if (!id.isEmpty())
            selection.addId(id, ShownText::of(path) + u':' + QString::number(i + 1));
    }
    return std::nullopt;
}

// Each bad ID with what rv61-check says of it; an ID that is a formula
// without its value, named so that the file can be mended.
QList<Plate> PlateRun::checkIds()
{
    QList<Plate> bad;
    for (qsizetype i = 0; i < m_plates.size() && !stopped(); ++i) {
        Entry &entry = m_plates[i];
        const QString id = entry.chosen.id(m_texts);
        const BookIdChecker::Result result = m_checker.check(id.toUtf8());
        if (result.good)
            continue;
        entry.state = Plate::State::Bad;
        ++m_unmade;
        QStringList &report = m_reports[i];
        // Asked before the empty ID, so that a formula whose text is empty is not reported as an
        // ID still to be filled in.
        if (entry.chosen.formulaWithoutValue) {
            report +=
                placeOf(i) + QStringLiteral(": ") + CatalogueRow::formulaWithoutValueMessage();
        } else if (id.isEmpty()) {
            // A book above the first ID, its ID not yet filled in.
            report += placeOf(i) + QStringLiteral(": \"\": bad: no ID yet");
        } else {
            const QString lead = placeOf(i) + QStringLiteral(": ") + ShownText::of(id);
            for (const QByteArray &line : CheckReport::badLines(lead.toUtf8(), result))
                report += QString::fromUtf8(line);
        }
        // plate() reads the state and the report back, so both are stored by now.
        bad += plate(i);
    }
    return bad;
}

// Run again for another label, it drops the kept fits but leaves refused plates refused, and so
// does not count them twice.
QList<Plate> PlateRun::fit(const LabelGeometry &geometry)
{
    m_fits.clear();
    m_fitsFor = fitsKey(geometry);
    QList<Plate> refused;
    for (qsizetype i = 0; i < m_plates.size() && !stopped(); ++i) {
        Entry &entry = m_plates[i];
        if (entry.state != Plate::State::Good)
            continue;
        const PlateFitter::Plate fitted = fittedAfresh(i, geometry);
        if (fitted.refusal.isEmpty()) {
            // Counts fits, not indexes: of 5000 plates that fit, the last 904 are fitted again
            // when fitted() asks for them.
            if (m_fits.size() < keptFits)
                m_fits.insert(i, fitted);
            continue;
        }
        entry.state = Plate::State::Refused;
        ++m_unmade;
        m_refusals.insert(
            i, Refusal{refusalOf(fitted), fitted.refusedLine == 0 || fitted.refusedLine == 1});
        refused += plate(i);
    }
    return refused;
}

// The key does not tell spine labels from bookplates, so setSpine() has to come before fit().
PlateFitter::Plate PlateRun::fitted(qsizetype index, const LabelGeometry &geometry)
{
    if (fitsKey(geometry) == m_fitsFor) {
        if (const auto kept = m_fits.constFind(index); kept != m_fits.cend())
            return *kept;
    }
    return fittedAfresh(index, geometry);
}

// The rooms a fit depends on: the text's and the turned label's.
std::pair<QSizeF, QSizeF> PlateRun::fitsKey(const LabelGeometry &geometry) const
{
    // Only sizes count: geometries whose text rooms differ just in position share their fits.
    return {m_fitter->deviceSize(geometry.text.size()), geometry.turn.box()};
}

PlateFitter::Plate PlateRun::fittedAfresh(qsizetype index, const LabelGeometry &geometry)
{
    const QSizeF room = m_fitter->deviceSize(geometry.text.size());
    if (m_spine)
        return SpineLabel::fit(*m_fitter, QString::fromLatin1(shownIdOf(index)), room,
                               geometry.turn.box());
    return m_fitter->fit(linesOf(index), room);
}

// Which line, and where it comes from.
QString PlateRun::refusalOf(const PlateFitter::Plate &plate) const
{
    const bool file = m_settings.fromFile();
    // The cases follow the order of linesOf(); any other number gives the bare reason.
    switch (plate.refusedLine) {
    case 0:
        return (file ? QStringLiteral("the owner line, from %1, ").arg(SettingsFolder::fileName())
                     : QStringLiteral("the default owner line ")) +
               plate.refusal;
    case 1:
        return (file ? QStringLiteral("the ID line, with its prefix from %1, ")
                           .arg(SettingsFolder::fileName())
                     : QStringLiteral("the ID line ")) +
               plate.refusal;
    case 2:
        return QStringLiteral("the title ") + plate.refusal;
    default:
        return plate.refusal;
    }
}

Plate PlateRun::plateOf(const PlateSelection::Chosen &chosen) const
{
    Plate plate;
    plate.table = chosen.table;
    plate.number = chosen.number;
    plate.place = m_tables.at(chosen.table).reference(chosen.number);
    plate.id = chosen.id(m_texts);
    plate.title = chosen.title(m_texts);
    return plate;
}

Plate PlateRun::plate(qsizetype index) const
{
    const Entry &entry = m_plates.at(index);
    Plate plate = plateOf(entry.chosen);
    plate.state = entry.state;
    // A plate without a report or refusal gets empty values here, as value() adds nothing to the
    // hash.
    plate.report = m_reports.value(index);
    const Refusal refusal = m_refusals.value(index);
    plate.refusal = refusal.why;
    plate.refusedForSettings = refusal.forSettings;
    return plate;
}

// These rows were taken out before the plates were numbered, so no index reaches them.
QList<Plate> PlateRun::duplicates() const
{
    QList<Plate> plates;
    for (const PlateSelection::Duplicate &duplicate : m_duplicates) {
        Plate plate = plateOf(duplicate.chosen);
        plate.state = Plate::State::Duplicate;
        plate.places = duplicate.places;
        plates += plate;
    }
    return plates;
}

// Plates that a stopped step never reached are still good and are listed too.
QList<qsizetype> PlateRun::made() const
{
    QList<qsizetype> made;
    for (qsizetype i = 0; i < m_plates.size(); ++i) {
        if (m_plates.at(i).state == Plate::State::Good)
            made += i;
    }
    return made;
}

QByteArray PlateRun::shownIdOf(qsizetype index) const
{
    const BookIdChecker::Result result =
        m_checker.check(m_plates.at(index).chosen.id(m_texts).toUtf8());
    // The fields are read only for a good result; a bad ID gives an empty text, which linesOf()
    // passes on.
    return result.good ? m_checker.textOf(*result.fields, true).view().toByteArray() : QByteArray();
}

QStringList PlateRun::linesOf(qsizetype index) const
{
    const ProgramSettings &values = m_settings.values;
    return BookplateLines::of(values.firstLine, values.prefixSecondLine,
                              QString::fromLatin1(shownIdOf(index)),
                              m_plates.at(index).chosen.title(m_texts))
        .lines();
}

QString PlateRun::placeOf(qsizetype index) const
{
    return m_tables.at(m_plates.at(index).chosen.table).reference(m_plates.at(index).chosen.number);
}
