#include "bookid.h"

namespace {

const QString centuryLetters = QStringLiteral("abcdefghij");
const QString monthCodes = QStringLiteral("123456789abc");

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

BookId composeBookId(const BookIdInputs &inputs, const QString &alphabet, quint8 alphabetLength)
{
    const int bTmp = inputs.century - 14; // the century's position, 1 to 10
    const QString dayText = twoDigits(inputs.day);

    BookId id;
    id.idString = centuryLetters.at(bTmp - 1) + QStringLiteral("-") + inputs.year +
                  monthCodes.at(inputs.month) + dayText + inputs.serial;

    // The check digits use the month index and the serial letter's position,
    // not the characters the ID shows for them.
    const int serialNumber = inputs.serial.at(0).unicode() - 'a';
    id.checkDigits = QString::number(bTmp - 1) + inputs.year + twoDigits(inputs.month) + dayText +
                     twoDigits(serialNumber);

    const quint32 lwTmp =
        checkNumber(bTmp - 1, inputs.year.toInt(), inputs.month, inputs.day, serialNumber);
    id.checkCharacter = alphabet.at(lwTmp % alphabetLength);
    return id;
}
