#include "app/platformchoice.h"

namespace {

const char *const platformVariable = "QT_QPA_PLATFORM";

} // namespace

QByteArray PlatformChoice::platformFor(const QByteArray &userChoice)
{
    // Qt reads an empty value as no choice at all.
    return userChoice.isEmpty() ? QByteArrayLiteral("xcb;wayland") : userChoice;
}

void PlatformChoice::apply()
{
    qputenv(platformVariable, platformFor(qgetenv(platformVariable)));
}
