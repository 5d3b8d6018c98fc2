/*
 * Asks the control's own style for the caption's rectangle, so the result follows the style and
 * font in use.
 */
#pragma once

#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

// Where the style draws the caption of a label or a radio button, in the
// parent's coordinates.
inline QRect captionTextRect(const QWidget &control)
{
    const QStyle *style = control.style();
    QRect text;
    if (const auto *label = qobject_cast<const QLabel *>(&control)) {
        text = style->itemTextRect(label->fontMetrics(), label->contentsRect(), label->alignment(),
                                   label->isEnabled(), label->text());
    } else {
        // Unchecked: whatever is not a label is taken for a radio button, so callers must pass one
        // of the two.
        const auto &button = static_cast<const QRadioButton &>(control);
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        const QRect contents =
            style->subElementRect(QStyle::SE_RadioButtonContents, &option, &button);
        text = style->itemTextRect(button.fontMetrics(), contents,
                                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                                   button.isEnabled(), button.text());
    }
    // Until here the rectangle is relative to the control: (20, 3) in a control at (10, 40)
    // becomes (30, 43).
    return text.translated(control.pos());
}
