/*
 * Arrow key presses on the group's buttons are consumed and become a focus move of one step,
 * wrapping at the ends; other events pass on. Each toggle refreshes that button's Tab stop.
 */
#include "app/radiogroupkeyboard.h"

#include <QKeyEvent>
#include <QRadioButton>

RadioGroupKeyboard::RadioGroupKeyboard(const QList<QRadioButton *> &buttonsInTabOrder,
                                       QObject *parent)
    : QObject(parent), m_buttons(buttonsInTabOrder)
{
    for (QRadioButton *button : m_buttons) {
        // The toggled signal reports changes only, so the starting state is set here.
        updateTabStop(button);
        button->installEventFilter(this);
        connect(button, &QRadioButton::toggled, this, [button] { updateTabStop(button); });
    }
}

void RadioGroupKeyboard::updateTabStop(QRadioButton *button)
{
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

bool RadioGroupKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Modifiers make no difference: Qt's own handling of a modified arrow
    // would check the button it lands on, and with it change the ID.
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    auto *button = static_cast<QRadioButton *>(watched);
    switch (keyEvent->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        moveFocus(button, +1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        moveFocus(button, -1);
        return true;
    default:
        return false;
    }
}

void RadioGroupKeyboard::moveFocus(QRadioButton *from, int step)
{
    const qsizetype count = m_buttons.size();
    // Adding count keeps the sum from going negative: with 4 buttons, a step back from index 0
    // gives (0 - 1 + 4) % 4 = 3.
    const qsizetype next = (m_buttons.indexOf(from) + step + count) % count;
    m_buttons.at(next)->setFocus(Qt::OtherFocusReason);
}
