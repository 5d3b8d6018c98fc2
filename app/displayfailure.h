#pragma once

#include <QByteArray>
#include <QtGlobal>

// Without a display, no windowing platform can start, and Qt would end the
// program with an abort and advice meant for a broken install. While the
// application object is made, this says instead, in one line, what the
// program needs, and ends it with status 1. The line is the last one on
// standard error: the complaints of Qt's platforms on the way are left out.
class DisplayFailure
{
public:
    // The line, given the value of QT_QPA_PLATFORM when no platform started:
    // a platform the user chose is named as the cause.
    static QByteArray message(const QByteArray &platformVariable);
    // Call watch() just before the application object is made and
    // stopWatching() just after.
    static void watch();
    static void stopWatching();

private:
    static bool isPlatformComplaint(const QMessageLogContext &context, const QString &text);
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);
};
