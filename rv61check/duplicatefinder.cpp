#include "rv61check/duplicatefinder.h"

void DuplicateFinder::add(int id, const Place &place)
{
    const auto found = m_entryOf.constFind(id);
    if (found == m_entryOf.cend()) {
        m_entryOf.insert(id, m_entries.size());
        m_entries.append({id, {place}});
        return;
    }
    // The files are read in order, so a second find on one line follows the first.
    QList<Place> &places = m_entries[*found].places;
    if (!places.last().sameBook(place))
        places.append(place);
}

QList<DuplicateFinder::Duplicate> DuplicateFinder::duplicates() const
{
    QList<Duplicate> found;
    for (const Duplicate &entry : m_entries) {
        if (entry.places.size() > 1)
            found.append(entry);
    }
    return found;
}

QByteArray DuplicateFinder::Place::shown() const
{
    return file + ':' + (cell.isEmpty() ? QByteArray::number(line) : cell);
}
