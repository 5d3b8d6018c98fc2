#include "plateswindow/plateswindow.h"
#include "settings/settingsfolder.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char *argv[])
{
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
