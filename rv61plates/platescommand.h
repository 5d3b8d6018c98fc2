#pragma once

#include "labels/barcode.h"
#include "labels/labelgeometry.h"
#include "labels/labelsheet.h"
#include "plates/plate.h"
#include "plates/platecatalogues.h"
#include "plates/platefailure.h"
#include "plates/platelayout.h"
#include "plates/platerun.h"
#include "plates/platesettings.h"
#include "plates/platesheets.h"
#include "print/printserver.h"
#include "rv61plates/platesoptions.h"

#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>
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
    int runChecked();
    std::optional<LabelSheet> chosenSheet(QString &error) const;
    bool chooseGeometry();
    bool settleGeometry();
    bool takeGeometry(const std::optional<LabelGeometry> &geometry, const PlateFailure &failure);
    QString layoutNote() const;
    bool readSettings();
    static QString headerNote(const ColumnChoice &columns);
    std::optional<QString> pdfIsInput() const;
    std::optional<int> readCatalogues();
    void refuseEveryTable(const QList<PlateCatalogues::PassedOver> &passedOver) const;
    std::optional<int> chooseRows();
    void checkIds();
    void fitPlates();
    void writeSummary() const;
    QString unmadeNote() const;
    std::optional<int> findPrinter(std::optional<PaperMargins> &margins);
    QString pdfName() const;
    QString nothingMade() const;
    QString outputName() const;
    QString printerNotes() const;
    QByteArray queueMediaChosen(const Printer &printer) const;
    void warnClipped(const std::optional<PaperMargins> &margins);
    bool drawSheets(QIODevice &file, const std::function<bool()> &failed = {});
    int makePdf();
    int printSheets();
    void sayNextLabel() const;
    int interrupted(const QString &outcome) const;
    static void showProgress(const QString &line, int done, int sheets);
    int listLabels() const;
    bool matchesWords(const QStringList &fields, bool roll = false) const;
    int failed(const PlateFailure &failure) const;
    int usageError(const QString &message) const;
    int systemError(const QString &message) const;
    static void say(const QString &message);

    PlatesOptions m_options;
    LabelSheet m_sheet;
    PlateLayout m_layout;
    LabelGeometry m_geometry;
    std::optional<Barcode::Kind> m_code;
    PlateSettings m_settings;
    PlateCatalogues m_catalogues;
    std::optional<PlateRun> m_run;          // once the catalogues are read
    std::optional<PlateSheets> m_sheets;    // once the plates are known
    std::unique_ptr<PrintServer> m_printer; // only to print
    std::optional<Printer> m_found;         // by the first lookup
};
