/*
 * Each copy goes to the clipboard at once; one made before the window is first activated is also
 * remembered. The event filter then moves the stage forward until copyAgain or finish ends the
 * watch, after which copy only sets the clipboard.
 */
#include "app/clipboardcopy.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

ClipboardCopy::ClipboardCopy(QWidget &window, bool needsFocus)
    : QObject(&window), m_window(window), m_stage(needsFocus ? Stage::BeforeFocus : Stage::Done)
{
    if (needsFocus)
        window.installEventFilter(this);
}

bool ClipboardCopy::platformNeedsFocus()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void ClipboardCopy::copy(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    if (m_stage == Stage::BeforeFocus)
        m_unreached = text;
    else if (m_stage == Stage::FirstFocus)
        finish(); // made by the user's own click or key, whose serial it has
}

bool ClipboardCopy::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != &m_window)
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        m_stage = Stage::FirstFocus;
        if (m_window.underMouse())
            copyAgain();
        break;
    case QEvent::Enter:
        if (m_stage == Stage::FirstFocus)
            copyAgain();
        break;
    case QEvent::WindowDeactivate:
        if (m_stage == Stage::FirstFocus)
            finish();
        break;
    default:
        break;
    }
    return false;
}

void ClipboardCopy::copyAgain()
{
    // Empty when nothing was copied before the focus; the clipboard is then left as it is.
    if (!m_unreached.isEmpty())
        QGuiApplication::clipboard()->setText(m_unreached);
    finish();
}

void ClipboardCopy::finish()
{
    m_stage = Stage::Done;
    m_unreached.clear();
    // Left installed, the filter would set FirstFocus again at the next activation.
    m_window.removeEventFilter(this);
}
