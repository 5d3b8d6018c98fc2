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
    // A line of a text file, or a cell of a spreadsheet, where the row
    // counts as the line.
    struct Place
    {
        QByteArray file;
        qint64 line = 0;
        QByteArray sheet;
        QByteArray cell; // "Books!A12"; empty in a text file

        // "FILE:LINE" or "FILE:Sheet!A12"
        QByteArray shown() const;
        // One line or one row is one book.
        bool sameBook(const Place &other) const
        {
            return line == other.line && file == other.file && sheet == other.sheet;
        }
    };

    struct Duplicate
    {
        int id = 0; // the ID's number in the check character table
        QList<Place> places;
    };

    void add(int id, const Place &place);

    // The IDs that stand on more than one line or row, in the order in which
    // they were first found; each with its places in the order found. A line
    // or row that holds an ID twice, as a catalogue row with its bookplate
    // text may, is one book and counts once.
    QList<Duplicate> duplicates() const;

private:
    QHash<int, qsizetype> m_entryOf;
    QList<Duplicate> m_entries;
};
