#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/cataloguereader.h"
#include "catalogue/columnchoice.h"
#include "catalogue/columnsurvey.h"
#include "checker/bookidchecker.h"
#include "labels/labelgeometry.h"
#include "labels/labelsheet.h"
#include "labels/platefitter.h"
#include "labels/sheetwriter.h"
#include "print/printserver.h"
#include "rv61plates/plateselection.h"
#include "rv61plates/platesoptions.h"
#include "settings/programsettings.h"

#include <QIODevice>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The rv61-plates command: reads the catalogues, chooses and checks the
// books, says what it is about to make, and makes the label sheets.
class PlatesCommand
{
public:
    explicit PlatesCommand(const QStringList &arguments);

    // 0 when every plate was made, 1 when bad IDs or refused plates stopped
    // the run or were skipped, 2 for errors of use or of the system, 3 when
    // a print job was made that may still print although the print failed.
    int run();

private:
    // A sheet or file read that has no plates to give, and why.
    struct PassedOver
    {
        ColumnChoice::Outcome outcome = ColumnChoice::Outcome::Unreadable;
        QString why; // begins with the sheet or file
        bool noRows = false;
    };
    // A sheet or file read, with its columns, until it is used or passed
    // over; its rows are not held.
    struct Candidate
    {
        CatalogueTable table;
        ColumnSurvey survey;
        ColumnChoice columns;
        std::optional<PassedOver> passedOver;
        int file = 0; // of the catalogues named
    };

    int runChecked();
    std::optional<LabelSheet> chosenSheet(QString &error) const;
    bool chooseGeometry();
    bool readSettings();
    static QString headerNote(const ColumnChoice &columns);
    std::optional<QString> pdfIsInput() const;
    bool readCatalogues();
    bool chooseColumns(CatalogueReader &reader, QList<Candidate> &read) const;
    bool offerRows(PlateSelection &selection);
    std::optional<QString> catalogueNamedTwice() const;
    static void passOverColumnsWithoutIds(QList<Candidate> &candidates);
    void refuseEveryTable(const QList<PassedOver> &passedOver) const;
    bool chooseRows();
    bool readIdList(const QString &path, PlateSelection &selection) const;
    void checkIds();
    void fitPlates(PlateFitter &fitter);
    QString refusalOf(const PlateFitter::Plate &plate) const;
    void writeSummary(int sheets) const;
    QString unmadeNote() const;
    bool listMade();
    SheetWriter::Label labelOf(const PlateSelection::Chosen &plate, PlateFitter &fitter) const;
    QByteArray shownIdOf(const PlateSelection::Chosen &plate) const;
    QStringList linesOf(const PlateSelection::Chosen &plate) const;
    QString referenceOf(const PlateSelection::Chosen &plate) const;
    std::optional<int> findPrinter(std::optional<PaperMargins> &margins);
    QString outputName() const;
    void warnClipped(const std::optional<PaperMargins> &margins, PlateFitter &fitter) const;
    bool drawSheets(QIODevice &file, PlateFitter &fitter) const;
    int makePdf(PlateFitter &fitter);
    int printSheets(PlateFitter &fitter);
    JobAttributes jobOptions() const;
    void sayNextLabel(qsizetype plates) const;
    int interrupted(const QString &outcome) const;
    static void showProgress(const QString &line, int done, int sheets);
    void listLabels() const;
    int usageError(const QString &message) const;
    int systemError(const QString &message) const;
    static void say(const QString &message);

    PlatesOptions m_options;
    LabelSheet m_sheet;
    LabelGeometry m_geometry;
    std::optional<Barcode::Kind> m_code;
    QString m_settingsPath; // empty when there is no settings file
    ProgramSettings m_settings;
    QList<CatalogueTable> m_tables;
    QList<ColumnChoice> m_columns;
    std::vector<CatalogueReader> m_readers; // one a catalogue, each read again
    QList<QList<int>> m_tablesOfFile;       // m_tables' index of each, or -1 passed over
    // What the plates need; their lines are made, and fitted, when used.
    QList<PlateSelection::Chosen> m_plates;
    QByteArray m_plateTexts; // the IDs and titles of m_plates
    QList<bool> m_skipped;   // of m_plates
    QList<int> m_made;       // the plates drawn, by index into m_plates
    // Made once, as it learns its layout slowly; its checks change nothing
    // that is seen.
    mutable BookIdChecker m_checker;
    std::optional<SheetWriter> m_writer;    // made once the sheet and the plates are known
    std::unique_ptr<PrintServer> m_printer; // only to print
    int m_bad = 0;
};
