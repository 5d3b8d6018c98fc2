#include "app/fittedfont.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

FittedFont::FittedFont(QWidget &form, QList<const QWidget *> fixedSize)
    : QObject(&form), m_form(form), m_fixedSize(std::move(fixedSize)),
      m_choice(ApplicationFont::forForm(form, m_fixedSize))
{
    fit();
    // The application gets the change whichever way the font was set.
    qApp->installEventFilter(this);
}

// The fitted font is set again after the change that called for it, not
// inside it: the theme's own call is over by then. The change this sets
// is recognised as its own and calls for nothing, so it cannot loop.
bool FittedFont::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationFontChange &&
        QApplication::font() != m_fitted && !m_fitPending) {
        m_fitPending = true;
        QMetaObject::invokeMethod(this, &FittedFont::fit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FittedFont::fit()
{
    m_fitPending = false;
    m_fitted = m_choice.choose(QApplication::font());
    QApplication::setFont(m_fitted);
    // Before the event loop runs, Qt tells the built controls nothing of the
    // change: they would keep the font they were built in.
    QEvent changed(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(&m_form, &changed);
    sizeCaptions();
}

void FittedFont::sizeCaptions()
{
    for (QLabel *label : m_form.findChildren<QLabel *>()) {
        if (!m_fixedSize.contains(label))
            label->adjustSize();
    }
    for (QRadioButton *button : m_form.findChildren<QRadioButton *>())
        button->adjustSize();
}
