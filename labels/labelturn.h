#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>

// A plate laid out upright in a box and drawn on its label turned by a
// quarter: the box is the label with its sides swapped, and everything in it
// (the text, the code) turns together, so that the fitter, the codes and the
// check of a printer's edges all work in the box as on an upright label.
struct LabelTurn
{
    enum class Direction {
        No,
        Down, // reads from top to bottom, as English spines do
        Up,   // from bottom to top, as continental spines do
    };
    // What the user asks for: a direction, or Auto, which turns a label
    // taller than wide where the plate does not fit it upright.
    enum class Choice { No, Down, Up, Auto };

    Direction direction = Direction::No;
    QSizeF label; // mm

    bool turned() const { return direction != Direction::No; }
    // The upright room the plate is laid out in, in mm.
    QSizeF box() const;
    // From the box's coordinates to the label's, in mm from their corners.
    QTransform toLabel() const;
    // A rectangle of the box, in the label's coordinates.
    QRectF onLabel(const QRectF &inBox) const { return toLabel().mapRect(inBox); }

    // "up", "down", "auto", "no"; nothing for any other word.
    static std::optional<Choice> choiceOf(const QString &word);
    static QString nameOf(Direction direction);
};
