#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

// Keeps where each good ID stands across the files scanned, so that an ID
// given to more than one book can be reported with every place it stands.
// IDs are told apart by their number in the check character table, so an
// ID written with and without its dash is one ID.
class DuplicateFinder
{
public:
    struct Place
    {
        QByteArray file;
        qint64 line = 0;
        friend bool operator==(const Place &, const Place &) = default;
    };

    struct Duplicate
    {
        int id = 0; // the ID's number in the check character table
        QList<Place> places;
    };

    void add(int id, const Place &place);

    // The IDs that stand on more than one line, in the order in which they
    // were first found; each with its lines in the order found. A line that
    // holds an ID twice, as a catalogue row with its bookplate text may, is
    // one book and counts once.
    QList<Duplicate> duplicates() const;

private:
    QHash<int, qsizetype> m_entryOf;
    QList<Duplicate> m_entries;
};
