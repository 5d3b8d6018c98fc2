#include "app/accesskeyguard.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>

AccessKeyGuard::AccessKeyGuard(QWidget *window) : QObject(window)
{
    for (const QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        const QKeySequence accessKey = QKeySequence::mnemonic(button->text());
        if (!accessKey.isEmpty())
            m_accessKeys.append(accessKey);
    }
    for (QLineEdit *edit : window->findChildren<QLineEdit *>())
        edit->installEventFilter(this);
}

bool AccessKeyGuard::eventFilter(QObject *, QEvent *event)
{
    // The access key of an enabled button never reaches an edit: Qt clicks
    // the button instead.
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *keyEvent = static_cast<const QKeyEvent *>(event);
    return m_accessKeys.contains(QKeySequence(keyEvent->keyCombination()));
}
