#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Copies the book ID to the clipboard. A Wayland compositor takes the
// clipboard only from a client that has the focus and gives the serial of
// one of its input events, so a copy made before the window first gets the
// focus, as the one at start-up is, does not reach it. Where that is so, the
// last such copy is made again during the window's first focus, once the
// toolkit has such a serial: at once if the pointer is over the window, else
// when it first comes in (the toolkit takes the serials of pointer and key
// events, not of the focus itself). Then only, and once: a copy the user
// makes during that focus reaches the clipboard by itself, and after it the
// user may have copied something else, which nothing may overwrite.
class ClipboardCopy : public QObject
{
    Q_OBJECT

public:
    // needsFocus: the platform takes copies only from a focused client.
    ClipboardCopy(QWidget &window, bool needsFocus);

    void copy(const QString &text);

    // Whether the program's platform takes copies only from a focused client.
    static bool platformNeedsFocus();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Stage { BeforeFocus, FirstFocus, Done };
    void copyAgain();
    void finish();

    QWidget &m_window;
    Stage m_stage;
    QString m_unreached;
};
