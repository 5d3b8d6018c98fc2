#include "displayfailure.h"
#include "platformchoice.h"
#include "rv61u1.h"

#include <QApplication>

int main(int, char *argv[])
{
    PlatformChoice::apply();
    QGuiApplication::setDesktopFileName(QStringLiteral(RV61_APP_ID));
    // The program reads no command line: Qt gets the program name alone, so
    // that its own options (-style, -geometry, -platform, ...) change nothing.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    DisplayFailure::watch();
    QApplication application(qtArgc, qtArgv);
    DisplayFailure::stopWatching();
    TRV61f1 mainWindow;
    mainWindow.show();
    return application.exec();
}
