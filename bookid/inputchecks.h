#pragma once

#include <QString>

// The day value that marks an invalid day selection.
inline constexpr quint8 invalidDay = 99;

// True when text is exactly two ASCII decimal digits, such as "03".
bool isValidYearText(const QString &text);

// True when text is exactly one lowercase ASCII letter a to z.
bool isValidSerialText(const QString &text);

// The day of the month from the checked buttons of the tens group (0 to 3)
// and the units group (0 to 9); -1 stands for a group with no button checked.
// Gives 1 to 39, or invalidDay for day 00 or an incomplete selection.
quint8 dayOfMonth(int tensIndex, int unitsIndex);
