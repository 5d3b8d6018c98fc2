#include "plateswindow/plateswindow.h"
#include "settings/settingsfolder.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

namespace {

// Without a display, Qt ends the program with advice meant for a broken
// install; this says in one line what the window needs.
bool displayNamed()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayNamed()) {
        std::fprintf(stderr, "RV61Plates: no display named; start it in a desktop session, where "
                             "DISPLAY or WAYLAND_DISPLAY names the display\n");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RV61Plates"));
    QApplication::setApplicationDisplayName(QStringLiteral("RV61 Plates"));
    QApplication::setApplicationVersion(QStringLiteral(RV61_VERSION));
    QApplication::setOrganizationName(QStringLiteral("RV61"));
    QGuiApplication::setDesktopFileName(QStringLiteral(RV61_PLATES_APP_ID));
    // In the user's configuration folder, beside an installed RV61's own
    // settings, never in them.
    const QString preferences = QSettings(QSettings::IniFormat, QSettings::UserScope,
                                          QStringLiteral("RV61"), QStringLiteral("RV61Plates"))
                                    .fileName();
    PlatesWindow window({SettingsFolder::ofThisProgram(), preferences});
    QStringList files = QApplication::arguments().mid(1);
    window.show();
    if (!files.isEmpty())
        window.openCatalogues(files);
    return application.exec();
}
