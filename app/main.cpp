#include "applicationfont.h"
#include "rv61u1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setFont(ApplicationFont::forMainWindow(QApplication::font()));
    TRV61f1 mainWindow;
    mainWindow.show();
    return application.exec();
}
