#pragma once

#include <QtGlobal>

// Without a display, no windowing platform can start, and Qt would end the
// program with an abort and advice meant for a broken install. While the
// application object is made, this says instead, in one line, what the
// program needs, and ends it with status 1.
class DisplayFailure
{
public:
    static const char *message();
    // Call watch() just before the application object is made and
    // stopWatching() just after.
    static void watch();
    static void stopWatching();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);
};
