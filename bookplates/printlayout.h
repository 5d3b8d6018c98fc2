#pragma once

#include <QList>
#include <QPoint>

#include <optional>

// The fixed settings of a printed page of bookplate lines.
inline constexpr int printFontPointSize = 14;
inline constexpr int LEFTMAR = 250; // printer device units
inline constexpr int maxPrintedLines = 28;

// Where the lines of one print run go, in printer device units, y growing down
// the page.
struct PrintLayout
{
    int lineHeight = 0;
    int topMargin = 0;
    QList<QPoint> linePositions; // top-left corner of each line drawn, in order
};

// Lays out the first lines of a list of lineCount lines, at most
// maxPrintedLines of them, for a font whose letter "I" measured measuredHeight
// device units (the sign is ignored). Gives nothing when the line height, the
// top margin or the y of a drawn line does not fit a signed 32-bit integer.
std::optional<PrintLayout> layOutPrintLines(int measuredHeight, qsizetype lineCount);
