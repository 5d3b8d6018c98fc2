#include "platformchoice.h"
#include "rv61u1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    PlatformChoice::apply();
    QGuiApplication::setDesktopFileName(QStringLiteral(RV61_APP_ID));
    QApplication application(argc, argv);
    TRV61f1 mainWindow;
    mainWindow.show();
    return application.exec();
}
