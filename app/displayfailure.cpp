#include "app/displayfailure.h"

#include "app/platformchoice.h"

#include <QByteArrayView>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// Complaints of Qt's platform plugins that come in the default category, so
// that only their text tells them apart.
constexpr const char *platformComplaints[] = {
    "Failed to create wl_display", // the Wayland plugin, with no compositor
};

} // namespace

QByteArray DisplayFailure::message(const QByteArray &platformVariable)
{
    if (platformVariable.isEmpty() || platformVariable == PlatformChoice::platformFor({}))
        return "RV61: no display could be reached; start it in a desktop session, where DISPLAY "
               "or WAYLAND_DISPLAY names the display";
    return "RV61: the display platform QT_QPA_PLATFORM=" + platformVariable +
           " could not start; start RV61 where that platform's display runs, or unset "
           "QT_QPA_PLATFORM to let RV61 choose";
}

void DisplayFailure::watch()
{
    qInstallMessageHandler(handle);
}

void DisplayFailure::stopWatching()
{
    qInstallMessageHandler(nullptr);
}

bool DisplayFailure::isPlatformComplaint(const QMessageLogContext &context, const QString &text)
{
    if (QByteArrayView(context.category).startsWith("qt.qpa."))
        return true;
    for (const char *complaint : platformComplaints) {
        if (text.startsWith(QLatin1String(complaint)))
            return true;
    }
    return false;
}

// The platform plugins' own complaints on the way are left out: either the
// line below replaces them, or a later platform of the list started.
void DisplayFailure::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message(qgetenv("QT_QPA_PLATFORM")).constData());
        std::_Exit(EXIT_FAILURE);
    }
    if (isPlatformComplaint(context, text))
        return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}
