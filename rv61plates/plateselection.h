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

    // "12-40", "12" or "Books!12-40". False, with error set, for a range
    // that does not read or a sheet that is missing or not named where
    // there are several. A note says why when the rows hold no book.
    bool addRows(const QString &spec, QString &error);
    void addAll();
    // A problem is noted when the ID stands on no row or on several.
    void addId(const QString &id);

    QList<Chosen> chosen() const { return m_chosen; }
    QStringList problems() const { return m_problems; }
    QStringList notes() const { return m_notes; }

private:
    bool isBook(int table, int row) const;
    QString whyNoBook(int table, int first, int last) const;
    void add(int table, int row);
    static QString keyOf(const QString &id);

    const QList<CatalogueTable> &m_tables;
    const QList<ColumnChoice> &m_columns;
    QList<Chosen> m_chosen;
    QSet<qint64> m_taken;
    QHash<QString, QList<Chosen>> m_rowsOfId; // filled on the first addId
    QStringList m_problems;
    QStringList m_notes;
};
