#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QWidget;

// Alt with the access key of a disabled button does nothing. Qt hands such a
// key on to the focused edit, which would type its letter: in the third line
// that counts as an edit, and the next Alt+A queues a bookplate.
class AccessKeyGuard : public QObject
{
    Q_OBJECT

public:
    // Guards every edit of the window against the access keys of its buttons.
    explicit AccessKeyGuard(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QKeySequence> m_accessKeys;
};
