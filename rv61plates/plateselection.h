#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/columnchoice.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The rows of the catalogues whose plates are to be made, in the order they
// were chosen, each once.
class PlateSelection
{
public:
    struct Chosen
    {
        int table = 0;
        int row = 0; // index into the table's rows
    };

    PlateSelection(const QList<CatalogueTable> &tables, const QList<ColumnChoice> &columns);

    // "12-40", "12", "Books!12-40", "books.csv!12-40" or
    // "books.ods:Books!12-40". False, with error set, for a range that does
    // not read, a name that fits no sheet or file or several, or no name
    // where there are several. A note says why when the rows hold no book.
    bool addRows(const QString &spec, QString &error);
    void addAll();
    // A problem is noted when the ID stands on no row or on several; it
    // starts with place ("ids.txt:3") when there is one.
    void addId(const QString &id, const QString &place = QString());
    // Takes back every chosen row whose ID stands on another row too, of
    // any table, and notes each such ID once with all its places: two books
    // with one ID cannot both have it.
    void dropDuplicates();

    QList<Chosen> chosen() const { return m_chosen; }
    QStringList problems() const { return m_problems; }
    // The chosen books that get no plate for the problems noted.
    int unmade() const;
    QStringList notes() const { return m_notes; }

private:
    bool isBook(int table, int row) const;
    QString idOf(const Chosen &chosen) const;
    QString whyNoBook(int table, int first, int last) const;
    void add(int table, int row);
    static QString keyOf(const QString &id);
    const QHash<QString, QList<Chosen>> &rowsOfId();
    QString severalRows(const QString &id, const QList<Chosen> &rows) const;
    QList<int> tablesNamed(const QString &name) const;
    QString nameOf(int table) const;
    QString namesOf(const QList<int> &tables) const;

    const QList<CatalogueTable> &m_tables;
    const QList<ColumnChoice> &m_columns;
    QList<Chosen> m_chosen;
    QSet<qint64> m_taken;
    QHash<QString, QList<Chosen>> m_rowsOfId; // filled when first needed
    QStringList m_problems;
    int m_notFound = 0;
    QHash<QString, int> m_unmadeOfDuplicate; // by the key of the ID
    QStringList m_notes;
};
