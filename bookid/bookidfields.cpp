/*
 * Converts a book ID's checked inputs to numbers and back again.
 */
#include "bookid/bookidfields.h"

BookIdFields BookIdFields::of(const BookIdInputs &inputs)
{
    return {inputs.century, quint8(inputs.year.toInt()), inputs.month, inputs.day,
            quint8(inputs.serial.at(0).unicode() - 'a')};
}

BookIdInputs BookIdFields::inputs() const
{
    BookIdInputs inputs;
    inputs.century = century;
    // Padded with a zero, so that year 3 becomes "03", the two digits the inputs must have.
    inputs.year = QStringLiteral("%1").arg(int(year), 2, 10, QLatin1Char('0'));
    inputs.month = month;
    inputs.day = day;
    inputs.serial = QString(QLatin1Char(char('a' + serial)));
    return inputs;
}
