#include "checkcharactertable.h"

BookIdInputs BookIdFields::inputs() const
{
    BookIdInputs inputs;
    inputs.century = century;
    inputs.year = QStringLiteral("%1").arg(int(year), 2, 10, QLatin1Char('0'));
    inputs.month = month;
    inputs.day = day;
    inputs.serial = QString(QLatin1Char(char('a' + serial)));
    return inputs;
}

BookIdFields CheckCharacterTable::fieldsAt(int index)
{
    BookIdFields fields;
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

CheckCharacterTable::CheckCharacterTable() : m_characters(new char[size]()) {}

void CheckCharacterTable::composeRange(int first, int last)
{
    for (int index = first; index < last; ++index)
        checkCharacterAt(index);
}

char CheckCharacterTable::compose(int index)
{
    const BookId id =
        composeBookId(fieldsAt(index).inputs(), checkAlphabet, quint8(checkAlphabet.size()));
    // The check alphabet is plain ASCII, so one byte holds any of its characters.
    return id.checkCharacter.at(0).toLatin1();
}
