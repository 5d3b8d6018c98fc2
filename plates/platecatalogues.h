#pragma once

#include "catalogue/cataloguereader.h"
#include "catalogue/columnchoice.h"
#include "catalogue/columnsurvey.h"
#include "plates/platetable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class PlateSelection;

// The catalogues plates are made from: each file read once to choose its
// columns, sheet by sheet, and again to offer its rows, so that no pass
// holds a file. Every sheet and file has its own columns; one that has none
// to give, such as a sheet of notes, is passed over.
class PlateCatalogues
{
public:
    // A sheet or file read that has no plates to give, and why.
    struct PassedOver
    {
        ColumnChoice::Outcome outcome = ColumnChoice::Outcome::Unreadable;
        QString why; // begins with the sheet or file
        bool noRows = false;
    };

    // The columns named by the user (a header's text or a letter), or empty
    // to have them found.
    PlateCatalogues(const QString &idColumn, const QString &titleColumn);
    // The columns of one table, by its name() ("books.ods:Books"), in place
    // of the ones given to all; set before the file is read.
    void nameColumns(const QString &table, const QString &idColumn, const QString &titleColumn);
    // The header row of one table by its number, one of its rowsAbove; 0
    // for none, so that its first row is a book.
    void nameHeader(const QString &table, int number);

    // The same file by two names, or by one twice, would make each of its
    // plates twice; what to say of the first such name.
    static std::optional<QString> namedTwice(const QStringList &paths);

    // Watches every read of every file, those to come and those read: a
    // stop fails the read, with error() ending in
    // ReadProgress::stoppedMessage().
    void setProgress(const ReadProgress &progress);

    // Opens path ("-" for standard input) and chooses the columns of each of
    // its sheets; false, with error() set, when it cannot be read.
    bool read(const QString &path);
    // What the file read last was told as, not errors.
    QStringList warnings() const { return m_warnings; }
    QString error() const { return m_error; }
    // After the last file: a column named by its letter that holds IDs on
    // some sheet but none on another passes the other over.
    void finish();

    // In the order read; empty when none gives plates.
    const QList<PlateTable> &tables() const { return m_tables; }
    QList<PassedOver> passedOver() const { return m_passedOver; }

    // Each file read again, its rows offered to the tables that were not
    // passed over; false, with error() set, when one cannot be read.
    bool offerRows(PlateSelection &selection);

private:
    // A sheet or file read, with its columns, until it is used or passed
    // over; its rows are not held.
    struct Candidate
    {
        PlateTable table;
        ColumnSurvey survey;
        std::optional<PassedOver> passedOver;
        int file = 0; // of the catalogues read
    };
    // A catalogue, with the table each of its sheets gives, in order, if any.
    struct File
    {
        CatalogueReader reader;
        QList<std::optional<int>> tableAt;
    };

    bool chooseColumns(CatalogueReader &reader, QList<Candidate> &read);
    static void passOverColumnsWithoutIds(QList<Candidate> &candidates);
    void noteColumns(Candidate &candidate) const;
    bool failed(const QString &name, const CatalogueReader &reader);

    QString m_idColumn;
    QString m_titleColumn;
    QHash<QString, std::pair<QString, QString>> m_columnsOf; // by table name
    QHash<QString, int> m_headerOf;                          // by table name
    std::vector<File> m_files;
    QList<Candidate> m_candidates;
    QList<PlateTable> m_tables;
    QList<PassedOver> m_passedOver;
    QStringList m_warnings;
    QString m_error;
    ReadProgress m_progress;
};
