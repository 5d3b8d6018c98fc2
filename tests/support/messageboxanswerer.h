#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <utility>

// Answers every message box that opens while it lives, as a user would, and
// remembers what each one showed.
class MessageBoxAnswerer : public QObject
{
public:
    struct SeenBox
    {
        QString text;
        QPoint position;
        QStringList buttons;
        QString defaultButton;
        QString escapeButton;
    };

    // Clicks the button with this text; with none given, the only button
    // there is, or else the one Escape stands for.
    explicit MessageBoxAnswerer(QString buttonText = {}) : m_buttonText(std::move(buttonText))
    {
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::answerOpenBox);
        m_timer.start(5);
    }

    const QList<SeenBox> &seen() const { return m_seen; }

private:
    void answerOpenBox()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        SeenBox seen{box->text(), box->pos(), {}, {}, {}};
        QAbstractButton *toClick = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            seen.buttons.append(button->text());
            if (button->text() == m_buttonText)
                toClick = button;
        }
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        if (box->escapeButton())
            seen.escapeButton = box->escapeButton()->text();
        if (!toClick)
            toClick = box->buttons().size() == 1 ? box->buttons().first() : box->escapeButton();
        m_seen.append(seen);
        QTest::mouseClick(toClick, Qt::LeftButton);
    }

    QString m_buttonText;
    QTimer m_timer;
    QList<SeenBox> m_seen;
};
