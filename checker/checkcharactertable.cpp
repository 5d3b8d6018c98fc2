/*
 * Recovers an ID's values from its number and computes its check character from them, on demand
 * or, after keep(), ahead of use.
 */
#include "checker/checkcharactertable.h"

BookIdFields CheckCharacterTable::fieldsAt(int index)
{
    BookIdFields fields;
    // Undoes indexOf from the fastest-moving value up: 27 gives serial 1, then 27 / 26 = 1 gives
    // day 2.
    fields.serial = quint8(index % serials);
    index /= serials;
    fields.day = quint8(index % days + 1);
    index /= days;
    fields.month = quint8(index % months);
    index /= months;
    fields.year = quint8(index % years);
    fields.century = quint8(index / years + 15);
    return fields;
}

void CheckCharacterTable::keep()
{
    // The new array is all zeros, which checkCharacterAt takes as not yet composed.
    if (!m_characters)
        m_characters = std::make_unique<char[]>(size);
}

void CheckCharacterTable::composeRange(int first, int last)
{
    for (int index = first; index < last; ++index)
        m_characters[index] = compose(index);
}

char CheckCharacterTable::compose(int index)
{
    const quint32 position = fieldsAt(index).checkPosition(quint32(checkAlphabet.size()));
    // The check alphabet is plain ASCII, so one byte holds any of its characters.
    return checkAlphabet.at(position).toLatin1();
}
