#include "app/displayfailure.h"
#include "app/platformchoice.h"
#include "app/rv61u1.h"
#include "bookplates/cupsprinttarget.h"
#include "settings/settingsfolder.h"

#include <QApplication>

namespace {

// The window's surroundings: its settings folder (beside the executable, or
// the user's own for an installed copy) and the default CUPS printer.
TRV61f1::Environment programEnvironment()
{
    return {[] { return SettingsFolder::ofThisProgram(); },
            [] { return std::make_unique<CupsPrintTarget>(); }};
}

} // namespace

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
    TRV61f1 mainWindow(programEnvironment());
    mainWindow.show();
    return application.exec();
}
