#include "labels/labelturn.h"

QSizeF LabelTurn::box() const
{
    return turned() ? label.transposed() : label;
}

// The box's top edge lies along the label's right edge when it reads down,
// along its left edge when it reads up.
QTransform LabelTurn::toLabel() const
{
    switch (direction) {
    case Direction::Down:
        return QTransform(0, 1, -1, 0, label.width(), 0);
    case Direction::Up:
        return QTransform(0, -1, 1, 0, 0, label.height());
    case Direction::No:
        break;
    }
    return {};
}

std::optional<LabelTurn::Choice> LabelTurn::choiceOf(const QString &word)
{
    if (word == u"no")
        return Choice::No;
    if (word == u"down")
        return Choice::Down;
    if (word == u"up")
        return Choice::Up;
    if (word == u"auto")
        return Choice::Auto;
    return std::nullopt;
}

QString LabelTurn::nameOf(Direction direction)
{
    switch (direction) {
    case Direction::Down:
        return QStringLiteral("down");
    case Direction::Up:
        return QStringLiteral("up");
    case Direction::No:
        break;
    }
    return QStringLiteral("no");
}
