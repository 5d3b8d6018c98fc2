#pragma once

#include "bookid/bookidfields.h"

#include <memory>

// The check character of every valid book ID: computed from the ID's values
// when asked for, which costs less than a look-up in memory, unless the
// table has been kept and composed, for a count that asks for every ID many
// times.
class CheckCharacterTable
{
public:
    static constexpr int centuries = 10;
    static constexpr int years = 100;
    static constexpr int months = 12;
    static constexpr int days = 39;
    static constexpr int serials = 26;
    static constexpr int size = centuries * years * months * days * serials;

    // Valid IDs are numbered 0 to size - 1 in the order century, year,
    // month, day, serial, so neighbouring serials are neighbours in memory.
    // One step of each value moves the number this far:
    static constexpr int serialStride = 1;
    static constexpr int dayStride = serials * serialStride;
    static constexpr int monthStride = days * dayStride;
    static constexpr int yearStride = months * monthStride;
    static constexpr int centuryStride = years * yearStride;

    static constexpr int indexOf(const BookIdFields &fields)
    {
        return (fields.century - 15) * centuryStride + fields.year * yearStride +
               fields.month * monthStride + (fields.day - 1) * dayStride +
               fields.serial * serialStride;
    }
    static BookIdFields fieldsAt(int index);

    char checkCharacter(const BookIdFields &fields) const
    {
        return checkCharacterAt(indexOf(fields));
    }
    char checkCharacterAt(int index) const
    {
        Q_ASSERT(index >= 0 && index < size);
        if (m_characters) {
            const char stored = m_characters[index];
            if (stored != 0)
                return stored;
        }
        return compose(index);
    }

    // Makes room to keep every check character, which composeRange fills.
    void keep();
    // Composes the IDs first to last - 1 now, into the room kept. Threads may
    // fill disjoint ranges at the same time; nothing else may use the table
    // meanwhile.
    void composeRange(int first, int last);

private:
    static char compose(int index);

    std::unique_ptr<char[]> m_characters;
};
