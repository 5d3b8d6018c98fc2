#include "bookplates/printlayout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

bool fitsInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

} // namespace

std::optional<PrintLayout> layOutPrintLines(int measuredHeight, qsizetype lineCount)
{
    // 64-bit, so that neither the absolute value of the smallest int nor the
    // products below can overflow before they are checked.
    const qint64 height = std::llabs(qint64(measuredHeight));
    // height * 1.2 rounded to the nearest integer, in exact integer arithmetic:
    // its fraction is a multiple of 0.2, so it is never a tie.
    const qint64 iLineHeight = (6 * height + 2) / 5;
    const qint64 iVertMarg = 3 * iLineHeight;
    if (!fitsInt(iLineHeight) || !fitsInt(iVertMarg))
        return std::nullopt;

    PrintLayout layout;
    layout.lineHeight = int(iLineHeight);
    layout.topMargin = int(iVertMarg);
    const qsizetype drawn = std::clamp<qsizetype>(lineCount, 0, maxPrintedLines);
    for (qsizetype bLineOfMemo = 0; bLineOfMemo < drawn; ++bLineOfMemo) {
        const qint64 y = iVertMarg + bLineOfMemo * iLineHeight;
        if (!fitsInt(y))
            return std::nullopt;
        layout.linePositions.append(QPoint(LEFTMAR, int(y)));
    }
    return layout;
}
