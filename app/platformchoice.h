#pragma once

#include <QByteArray>

// The windowing platform the program asks Qt for. A Wayland client cannot
// place its own windows, so the stored window position and the placed
// message boxes work only through X11: RV61 prefers X11 (XWayland under a
// Wayland desktop) and falls back to Wayland where no X display answers. A
// platform the user chose is kept.
class PlatformChoice
{
public:
    // The value QT_QPA_PLATFORM should have, given the one it has.
    static QByteArray platformFor(const QByteArray &userChoice);

    // Sets QT_QPA_PLATFORM; call it before the application object is made.
    static void apply();
};
