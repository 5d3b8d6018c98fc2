#pragma once

#include <QPoint>

class QWidget;

// Where a top-level window stands, in the measure that move() takes (the
// corner of its frame, in the toolkit's pixels), for the settings at close.
class WindowPlace
{
public:
    // On X11, the place the X server has for the window now: the toolkit's
    // own may be stale where the window manager sent no ConfigureNotify for
    // a move (weston's XWayland). A Wayland client cannot know its place:
    // there, the place the window was given (read from the settings) stands.
    static QPoint atClose(const QWidget &window, QPoint given);

private:
    static bool askXServer(const QWidget &window, QPoint *place);
};
