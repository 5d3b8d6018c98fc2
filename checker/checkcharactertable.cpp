#include "checker/checkcharactertable.h"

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

void CheckCharacterTable::keep()
{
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
    const BookIdFields fields = fieldsAt(index);
    const quint32 number =
        checkNumber(fields.century - 15, fields.year, fields.month, fields.day, fields.serial);
    // The check alphabet is plain ASCII, so one byte holds any of its characters.
    return checkAlphabet.at(number % quint32(checkAlphabet.size())).toLatin1();
}
