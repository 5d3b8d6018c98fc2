#pragma once

#include <QList>
#include <QObject>

class QRadioButton;

// Keyboard behaviour of one radio group: only the checked button is a Tab
// stop, and the arrow keys, with or without Shift, Ctrl, Alt or Meta, move
// the focus through the group in its tab order without checking anything
// (Space or a click checks).
class RadioGroupKeyboard : public QObject
{
    Q_OBJECT

public:
    RadioGroupKeyboard(const QList<QRadioButton *> &buttonsInTabOrder, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void updateTabStop(QRadioButton *button);
    void moveFocus(QRadioButton *from, int step);

    QList<QRadioButton *> m_buttons;
};
