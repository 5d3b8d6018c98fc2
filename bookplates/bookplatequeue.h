#pragma once

#include <QStringList>

// The rules of the queue of bookplates waiting for printing: how many may
// wait at a time, and the block of lines that each one adds to the list.
namespace BookplateQueue {

inline constexpr int maxWaiting = 6;

// A bookplate's three lines, then two empty lines that part it from the next
// one on the printed page.
QStringList linesOf(const QString &firstLine, const QString &secondLine, const QString &thirdLine);

} // namespace BookplateQueue
