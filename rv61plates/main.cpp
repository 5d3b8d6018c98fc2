#include "rv61plates/interruption.h"
#include "rv61plates/platescommand.h"

#include <QByteArrayView>
#include <QGuiApplication>
#include <QString>

#include <cstdio>

namespace {

// Qt's chatter in its default category, which logging rules do not reach,
// told by its text: run by root or from cron there is no XDG_RUNTIME_DIR,
// and nothing of this command needs one; a title in a script no installed
// font shapes makes a line for every font tried, where the command says
// once that the plate is refused. Every other message goes out as Qt would
// write it.
bool isChatter(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtWarningMsg || QByteArrayView(context.category) != "default")
        return false;
    return text.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set")) ||
           text.trimmed().startsWith(QStringLiteral("OpenType support missing for "));
}

void withoutChatter(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (isChatter(type, context, text))
        return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(withoutChatter);
    // Fonts and PDF writing need a GUI application, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Interruption::catchSignals();
    PlatesCommand command(QGuiApplication::arguments());
    return command.run();
}
