/*
 * Builds five-line blocks: six make 30, and the two past maxPrintedLines are empty.
 */
#include "bookplates/bookplatequeue.h"

QStringList BookplateQueue::linesOf(const QString &firstLine, const QString &secondLine,
                                    const QString &thirdLine)
{
    return {firstLine, secondLine, thirdLine, QString(), QString()};
}
