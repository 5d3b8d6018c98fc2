#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/columnchoice.h"
#include "plates/platetable.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rows of the catalogues whose plates are to be made, in the order they
// were chosen, each once. What is asked for is added first; then every row
// of every table is offered, in order, and only the chosen ones are kept,
// with what their plates need.
class PlateSelection
{
public:
    // Plain values, so that a list of many is one block; the texts of all
    // are kept apart, in one too.
    struct Chosen
    {
        int table = 0;
        int row = 0;    // index into the table's rows
        int number = 0; // as places give it
        bool idShaped = false;
        quint64 order = 0;    // of what chose it, then of the row
        qsizetype textAt = 0; // in texts(): the ID, trimmed, then the title, simplified
        int idSize = 0;       // bytes of UTF-8
        int titleSize = 0;
        // The ID's cell is a formula saved without its result: a book whose
        // ID cannot be read.
        bool formulaWithoutValue = false;

        QString id(QByteArrayView texts) const
        {
            return QString::fromUtf8(texts.sliced(textAt, idSize));
        }
        QString title(QByteArrayView texts) const
        {
            return QString::fromUtf8(texts.sliced(textAt + idSize, titleSize));
        }
    };

    // The tables name the sheets and files; their rows are offered later.
    explicit PlateSelection(const QList<PlateTable> &tables);

    // "12-40", "12", "Books!12-40", "books.csv!12-40" or
    // "books.ods:Books!12-40". False, with error set, for a range that does
    // not read, a name that fits no sheet or file or several, or no name
    // where there are several. A note says why when the rows hold no book.
    bool addRows(const QString &spec, QString &error);
    void addAll();
    // A problem is noted when the ID stands on no row or on several; it
    // starts with place ("ids.txt:3") when there is one.
    void addId(const QString &id, const QString &place = QString());
    // Every row of every table, in order, once all is added.
    void offer(int table, const CatalogueRow &row);
    // After the last row: the IDs asked for are looked up, and the rows put
    // in the order they were chosen.
    void finish();
    // Takes back every chosen row whose ID stands on another row too, of
    // any table, and notes each such ID once with all its places: two books
    // with one ID cannot both have it.
    void dropDuplicates();

    // A chosen row that dropDuplicates() took back, with every place of its ID.
    struct Duplicate
    {
        Chosen chosen;
        QStringList places;
    };

    QList<Chosen> chosen() const { return m_chosen; }
    QList<Duplicate> duplicates() const { return m_duplicates; }
    // The IDs and titles of the chosen rows, in UTF-8.
    QByteArray texts() const { return m_texts; }
    QStringList problems() const { return m_problems; }
    // The chosen books that get no plate for the problems noted.
    int unmade() const;
    QStringList notes() const { return m_notes; }

private:
    struct Range
    {
        QString spec;
        int table = 0;
        int first = 0;
        int last = 0;
        quint64 order = 0;
        bool any = false;    // a book stands in it
        bool starts = false; // a row starts in it
        int before = 0;      // the number of the last row that starts above it
    };
    struct Asked
    {
        QString id;
        QString key;
        QString lead; // its place, for problems
        quint64 order = 0;
    };
    struct Place
    {
        int table = 0;
        int number = 0;
    };
    // A row of an ID-shaped ID, its 8 characters without the dash packed.
    struct IdRow
    {
        quint64 key = 0;
        Place place;
    };

    bool isBook(int table, int row, const CatalogueRow &cells) const;
    static void noteRowStart(Range &range, int number);
    QString whyNoBook(const Range &range) const;
    quint64 nextOrder();
    Chosen chosenOf(int table, int row, const CatalogueRow &cells, const QString &id, bool idShaped,
                    quint64 order);
    static QString keyOf(const QString &id);
    static bool packs(const QString &key, quint64 &packed);
    void noteIdRow(const QString &key, const Place &place);
    QList<Place> placesOf(const QString &key) const;
    QStringList referencesOf(const QList<Place> &places) const;
    QString formulaIdsNote() const;
    static QString severalRows(const QString &id, const QStringList &references);
    void putInOrder();
    QList<int> tablesNamed(const QString &name) const;
    QString nameOf(int table) const;
    QString namesOf(const QList<int> &tables) const;

    const QList<PlateTable> &m_tables;
    quint64 m_requests = 0;
    std::optional<quint64> m_allOrder;
    QList<Range> m_ranges;
    QList<Asked> m_asked;
    QHash<QString, QList<Chosen>> m_rowsOfAsked; // by the key of the ID
    QList<int> m_offered;                        // rows offered, by table
    QList<int> m_lastNumber;                     // of the last row offered, by table
    quint64 m_books = 0;
    QList<IdRow> m_idRows;                 // sorted by key when the rows are all in
    QHash<QString, QList<Place>> m_oddIds; // ID-shaped, with a dash that is not ASCII
    QList<Chosen> m_chosen;
    QList<Duplicate> m_duplicates;
    QByteArray m_texts;
    QStringList m_problems;
    int m_notFound = 0;
    // Books whose ID is a formula without its value, and the first of them:
    // an ID asked for may stand there unseen.
    int m_formulaIds = 0;
    Place m_firstFormulaId;
    QHash<QString, int> m_unmadeOfDuplicate; // by the key of the ID
    QStringList m_notes;
};
