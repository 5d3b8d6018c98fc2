/*
 * Checks the year and serial texts and combines two button indexes into a day.
 */
#include "bookid/inputchecks.h"

namespace {

// QChar::isDigit() would also take the decimal digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

bool isValidYearText(const QString &text)
{
    return text.size() == 2 && isAsciiDigit(text.at(0)) && isAsciiDigit(text.at(1));
}

bool isValidSerialText(const QString &text)
{
    return text.size() == 1 && text.at(0) >= QLatin1Char('a') && text.at(0) <= QLatin1Char('z');
}

quint8 dayOfMonth(int tensIndex, int unitsIndex)
{
    const bool complete = tensIndex >= 0 && tensIndex <= 3 && unitsIndex >= 0 && unitsIndex <= 9;
    // Tens -1 with units 5 gives -5, which complete keeps out of the cast.
    const int day = 10 * tensIndex + unitsIndex;
    return complete && day != 0 ? quint8(day) : invalidDay;
}
