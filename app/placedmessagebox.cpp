#include "app/placedmessagebox.h"

#include <QCoreApplication>
#include <QWindow>

PlacedMessageBox::PlacedMessageBox(const QString &text, QPoint topLeft, QWidget *parent)
    : QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                  parent),
      m_topLeft(topLeft)
{
    setTextFormat(Qt::PlainText);
    move(m_topLeft); // also keeps the dialog from centring itself on its parent
}

// The box sizes itself to its text while it is being shown, and under X11
// that resize would make the window manager place it by its inner corner.
// Placing the frame again once the size is final and before the window is
// mapped puts the outer corner where it belongs.
void PlacedMessageBox::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    windowHandle()->setFramePosition(m_topLeft);
}
