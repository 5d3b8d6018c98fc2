#include "rv61plates/interruption.h"
#include "rv61plates/platescommand.h"

#include <QByteArrayView>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

namespace {

// Run by root or from cron, there is no XDG_RUNTIME_DIR, and nothing of this
// command needs one; every other message goes out as Qt would write it.
void withoutRuntimeDirWarning(QtMsgType type, const QMessageLogContext &context,
                              const QString &text)
{
    if (type == QtWarningMsg && QByteArrayView(context.category) == "default" &&
        text.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(withoutRuntimeDirWarning);
    // Fonts and PDF writing need a GUI application, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Interruption::catchSignals();
    PlatesCommand command(QGuiApplication::arguments());
    return command.run();
}
