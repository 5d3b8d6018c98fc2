#pragma once

#include "labels/barcode.h"
#include "labels/labelgeometry.h"
#include "labels/labelsheet.h"
#include "plates/plate.h"
#include "plates/platecatalogues.h"
#include "plates/platerun.h"
#include "plates/platesettings.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

// What the window asks to be read: the catalogues, the columns the user
// named for some of their tables, and the sheet and code the plates are
// fitted for.
struct LoadRequest
{
    QStringList files;
    QHash<QString, std::pair<QString, QString>> columns; // ID and title, by table name
    QHash<QString, int> headers;                         // header row, 0 for none, by table name
    LabelSheet sheet;
    std::optional<Barcode::Kind> code;
    QString settingsFolder; // where RV61ini.txt is looked for
    int number = 0;         // of the window's loads, so that a stale one is told
};

// How far a load is, for the window's thread to show, and whether it is to
// stop; shared between the two.
struct LoadProgress
{
    std::atomic<bool> stop = false;
    std::atomic<qint64> done = 0;
    std::atomic<qint64> total = 0;
};

// The catalogues read as rv61-plates --all reads them: every book of every
// table, its ID checked and its lines fitted on the sheet's labels. Read off
// the window's thread; nothing in it is shared.
class CatalogueLoad
{
public:
    CatalogueLoad(LoadRequest request, std::shared_ptr<LoadProgress> progress);
    CatalogueLoad(const CatalogueLoad &) = delete;
    CatalogueLoad &operator=(const CatalogueLoad &) = delete;

    // The whole work: false, with error() in rv61-plates' words, when no
    // plate can be made of the catalogues.
    bool run();

    const LoadRequest &request() const { return m_request; }
    QString error() const { return shown(m_error); }
    // A text that names the catalogues, with their folders left out: the
    // window shows the folder once, in its title and menus.
    QString shown(const QString &text) const;
    // Notes on what was read: warnings, sheets passed over, the code.
    QStringList notes() const;
    const QList<PlateTable> &tables() const { return m_catalogues.tables(); }
    PlateRun &plates() { return *m_run; }
    const PlateRun &plates() const { return *m_run; }
    const QList<Plate> &duplicates() const { return m_duplicates; }
    const PlateSettings &settings() const { return m_settings; }
    // Empty when the code cannot go on the sheet's labels; notes() say why.
    const std::optional<LabelGeometry> &geometry() const { return m_geometry; }

    // The table and number of each book the --rows specs name, the files
    // read again; nothing, with error set, when a spec does not read.
    std::optional<QSet<std::pair<int, int>>> rowsOf(const QStringList &specs, QString &error);

private:
    bool readCatalogues();
    QString noTableError() const;

    LoadRequest m_request;
    std::shared_ptr<LoadProgress> m_progress;
    PlateCatalogues m_catalogues;
    PlateSettings m_settings;
    std::unique_ptr<PlateRun> m_run;
    QList<Plate> m_duplicates;
    std::optional<LabelGeometry> m_geometry;
    QString m_error;
    QStringList m_notes;
};
