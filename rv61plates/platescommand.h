#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/columnchoice.h"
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
    // A sheet or file read, with its columns, until it is used or passed over.
    struct Candidate
    {
        CatalogueTable table;
        ColumnChoice columns;
        std::optional<PassedOver> passedOver;
    };

    struct Plate
    {
        QString reference;  // of the ID's cell
        QString id;         // as the catalogue has it
        QByteArray shownId; // with its dash, as the window shows it
        QString title;      // as the catalogue has it, blanks simplified
        QStringList lines;
        PlateFitter::Plate fitted;
        bool skipped = false;
    };

    int runChecked();
    std::optional<LabelSheet> chosenSheet(QString &error) const;
    bool chooseGeometry();
    bool readSettings();
    static QString headerNote(const CatalogueTable &table, const ColumnChoice &columns);
    std::optional<QString> pdfIsInput() const;
    bool readCatalogues();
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
    bool labelsOf(QList<SheetWriter::Label> &labels) const;
    std::optional<int> findPrinter(std::optional<PaperMargins> &margins);
    QString outputName() const;
    void warnClipped(const std::optional<PaperMargins> &margins,
                     const QList<SheetWriter::Label> &plates) const;
    bool drawSheets(QIODevice &file, PlateFitter &fitter,
                    const QList<SheetWriter::Label> &plates) const;
    int makePdf(PlateFitter &fitter, const QList<SheetWriter::Label> &labels);
    int printSheets(PlateFitter &fitter, const QList<SheetWriter::Label> &labels);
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
    QList<Plate> m_plates;
    std::optional<SheetWriter> m_writer;    // made once the sheet and the plates are known
    std::unique_ptr<PrintServer> m_printer; // only to print
    int m_bad = 0;
};
