/*
 * Reads the requested catalogues into tables, makes a plate run of every book in them and fits it
 * to the sheet's labels. run() takes the settings first, then the files, then the choice of all
 * books, and ends at the first step that fails with m_error set. Messages are kept with full paths
 * and lose their folders when error() and notes() hand them out. LoadProgress carries the progress
 * out and the stop request in, through atomics that another thread can use meanwhile.
 */
#include "plateswindow/catalogueload.h"

#include "checker/showntext.h"
#include "plates/plateselection.h"
#include "plates/platesheets.h"

#include <QFileInfo>

CatalogueLoad::CatalogueLoad(LoadRequest request, std::shared_ptr<LoadProgress> progress)
    : m_request(std::move(request)), m_progress(std::move(progress)),
      m_catalogues(QString(), QString())
{
    LoadProgress *shared = m_progress.get();
    // The callbacks hold a bare pointer. Members are destroyed in reverse order, so m_progress,
    // declared before m_catalogues, still holds the object when m_catalogues goes.
    m_catalogues.setProgress(ReadProgress{[shared] { return shared->stop.load(); },
                                          [shared](qint64 done, qint64 total) {
                                              shared->done = done;
                                              shared->total = total;
                                          }});
    for (auto it = m_request.columns.cbegin(); it != m_request.columns.cend(); ++it)
        m_catalogues.nameColumns(it.key(), it->first, it->second);
    for (auto it = m_request.headers.cbegin(); it != m_request.headers.cend(); ++it)
        m_catalogues.nameHeader(it.key(), *it);
}

QString CatalogueLoad::shown(const QString &text) const
{
    QString shown = text;
    for (const QString &file : m_request.files) {
        // For /home/a/books.ods the folder is /home/a/ with its slash, so a message keeps just
        // books.ods. A message may hold the folder as ShownText writes it or as it is, so both
        // forms are taken out.
        const QString folder = QFileInfo(file).absolutePath() + u'/';
        shown.replace(ShownText::of(folder), QString());
        shown.replace(folder, QString());
    }
    return shown;
}

QStringList CatalogueLoad::notes() const
{
    QStringList notes;
    for (const QString &note : m_notes)
        notes += shown(note);
    return notes;
}

bool CatalogueLoad::run()
{
    QString error;
    const std::optional<PlateSettings> settings =
        PlateSettings::readFrom(m_request.settingsFolder, error);
    if (!settings) {
        m_error = error;
        return false;
    }
    m_settings = *settings;
    if (!readCatalogues())
        return false;
    m_run = std::make_unique<PlateRun>(m_catalogues.tables(), m_settings);
    PlateChoice all;
    all.all = true;
    if (const std::optional<PlateFailure> failure = m_run->choose(all, m_catalogues)) {
        m_error = failure->message;
        return false;
    }
    m_notes += m_run->notes();
    m_duplicates = m_run->duplicates();
    // A stop asked for by now ends the load here, before the ID checks and the fitting.
    if (m_progress->stop) {
        m_error = ReadProgress::stoppedMessage();
        return false;
    }
    m_run->checkIds();
    PlateFailure failure;
    m_geometry = PlateSheets::geometryOf(m_request.sheet, m_request.code, failure);
    // A code that does not fit the labels is no failure: the load succeeds with a note and an
    // empty geometry(), so the books can be listed though no sheets can be made.
    if (m_geometry)
        m_run->fit(*m_geometry);
    else
        m_notes += QStringLiteral("--code: ") + failure.message;
    return true;
}

bool CatalogueLoad::readCatalogues()
{
    if (const std::optional<QString> twice = PlateCatalogues::namedTwice(m_request.files)) {
        m_error = *twice;
        return false;
    }
    for (const QString &file : std::as_const(m_request.files)) {
        if (!m_catalogues.read(file)) {
            m_error = m_catalogues.error();
            return false;
        }
        for (const QString &warning : m_catalogues.warnings())
            m_notes += QStringLiteral("warning: ") + warning;
    }
    m_catalogues.finish();
    if (m_catalogues.tables().isEmpty()) {
        m_error = noTableError();
        return false;
    }
    for (const PlateCatalogues::PassedOver &table : m_catalogues.passedOver())
        m_notes += QStringLiteral("note: %1; passed over").arg(ShownText::of(table.why));
    return true;
}

std::optional<QSet<std::pair<int, int>>> CatalogueLoad::rowsOf(const QStringList &specs,
                                                               QString &error)
{
    PlateSelection selection(m_catalogues.tables());
    // A spec that does not read ends the work before the tables' rows are offered.
    for (const QString &spec : specs) {
        if (!selection.addRows(spec, error))
            return std::nullopt;
    }
    if (!m_catalogues.offerRows(selection)) {
        error = m_catalogues.error();
        return std::nullopt;
    }
    selection.finish();
    QSet<std::pair<int, int>> rows;
    for (const PlateSelection::Chosen &chosen : selection.chosen())
        rows.insert({chosen.table, chosen.number});
    return rows;
}

// As rv61-plates says it: one sheet or file alone says why; several each.
QString CatalogueLoad::noTableError() const
{
    QStringList why;
    for (const PlateCatalogues::PassedOver &table : m_catalogues.passedOver())
        why += ShownText::of(table.why);
    return why.join(u'\n');
}
