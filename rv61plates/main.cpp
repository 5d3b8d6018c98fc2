#include "rv61plates/interruption.h"
#include "rv61plates/platescommand.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    // Fonts and PDF writing need a GUI application, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Interruption::catchSignals();
    PlatesCommand command(QGuiApplication::arguments());
    return command.run();
}
