#include "bookid/bookid.h"

#include "bookid/bookidfields.h"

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
    const int centuryIndex = inputs.century - 15; // 0 for the 1500s to 9 for the 2400s
    const QString dayText = twoDigits(inputs.day);

    BookId id;
    id.idString = centuryLetters.at(centuryIndex) + QStringLiteral("-") + inputs.year +
                  monthCodes.at(inputs.month) + dayText + inputs.serial;

    // The check digits use the month index and the serial letter's position,
    // not the characters the ID shows for them.
    const int serialNumber = inputs.serial.at(0).unicode() - 'a';
    id.checkDigits = QString::number(centuryIndex) + inputs.year + twoDigits(inputs.month) +
                     dayText + twoDigits(serialNumber);

    id.checkCharacter = alphabet.at(BookIdFields::of(inputs).checkPosition(alphabetLength));
    return id;
}
