#pragma once

#include "app/applicationfont.h"

#include <QFont>
#include <QList>
#include <QObject>

class QWidget;

// Keeps the program's font fitted to the window's form. It is chosen as the
// form is built, and chosen again, from the new font, whenever something else
// sets the application font: a platform theme does so after start-up (qt6ct
// once the event loop runs, KDE's when the user picks another font), which
// would otherwise put its own size over the fitted one and cut the captions.
// No control gets a font of its own; the captions that size themselves are
// sized again in the new font.
class FittedFont : public QObject
{
    Q_OBJECT

public:
    // The labels in fixedSize keep their size; every other label and radio
    // button sizes itself to its text.
    FittedFont(QWidget &form, QList<const QWidget *> fixedSize);

    QFont font() const { return m_fitted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    void sizeCaptions();

    QWidget &m_form;
    const QList<const QWidget *> m_fixedSize;
    // Measured on the form as built, before any caption has sized itself.
    const ApplicationFont m_choice;
    QFont m_fitted;
    bool m_fitPending = false;
};
