#include "app/displayfailure.h"

#include <QByteArrayView>
#include <QString>

#include <cstdio>
#include <cstdlib>

const char *DisplayFailure::message()
{
    return "RV61: no display could be reached; start it in a desktop session, where DISPLAY or "
           "WAYLAND_DISPLAY names the display";
}

void DisplayFailure::watch()
{
    qInstallMessageHandler(handle);
}

void DisplayFailure::stopWatching()
{
    qInstallMessageHandler(nullptr);
}

// The platform plugins' own complaints on the way are left out: either the
// line below replaces them, or a later platform of the list started.
void DisplayFailure::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message());
        std::_Exit(EXIT_FAILURE);
    }
    if (QByteArrayView(context.category).startsWith("qt.qpa."))
        return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}
