#include "settingsfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class SettingsFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void choose_data();
    void choose();
    void thisProgramIsNotInstalled();
    void createMakesMissingParentsForOwnerOnly();
    void createKeepsAnExistingFolder();
    void createFailsWhereAFileIsInTheWay();
};

void SettingsFolderTest::choose_data()
{
    QTest::addColumn<QString>("executableFolder");
    QTest::addColumn<QString>("installedBinFolder");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");

    QTest::newRow("build folder") << "/home/ann/rv61/build"
                                  << "/usr/local/bin"
                                  << ""
                                  << "/home/ann"
                                  << "/home/ann/rv61/build";
    QTest::newRow("copied into a folder of the user") << "/home/ann/tools"
                                                      << "/usr/bin"
                                                      << "/home/ann/cfg"
                                                      << "/home/ann"
                                                      << "/home/ann/tools";
    QTest::newRow("copied into another bin folder") << "/home/ann/bin"
                                                    << "/usr/local/bin"
                                                    << ""
                                                    << "/home/ann"
                                                    << "/home/ann/bin";
    QTest::newRow("install prefix, not its bin folder") << "/usr/local"
                                                        << "/usr/local/bin"
                                                        << ""
                                                        << "/home/ann"
                                                        << "/usr/local";
    QTest::newRow("package, XDG_CONFIG_HOME unset") << "/usr/bin"
                                                    << "/usr/bin"
                                                    << ""
                                                    << "/home/ann"
                                                    << "/home/ann/.config/RV61";
    QTest::newRow("package, XDG_CONFIG_HOME set") << "/usr/bin"
                                                  << "/usr/bin"
                                                  << "/home/ann/cfg"
                                                  << "/home/ann"
                                                  << "/home/ann/cfg/RV61";
    QTest::newRow("XDG_CONFIG_HOME with a final slash") << "/usr/bin"
                                                        << "/usr/bin"
                                                        << "/home/ann/cfg/"
                                                        << "/home/ann"
                                                        << "/home/ann/cfg/RV61";
    QTest::newRow("relative XDG_CONFIG_HOME is ignored") << "/usr/bin"
                                                         << "/usr/bin"
                                                         << "cfg"
                                                         << "/home/ann"
                                                         << "/home/ann/.config/RV61";
    QTest::newRow("root too") << "/usr/bin"
                              << "/usr/bin"
                              << ""
                              << "/root"
                              << "/root/.config/RV61";
    QTest::newRow("install in the home folder") << "/home/ann/.local/bin"
                                                << "/home/ann/.local/bin"
                                                << ""
                                                << "/home/ann"
                                                << "/home/ann/.config/RV61";
    QTest::newRow("bin folder written with a final slash") << "/opt/rv61/bin"
                                                           << "/opt/rv61/bin/"
                                                           << ""
                                                           << "/home/ann"
                                                           << "/home/ann/.config/RV61";
    QTest::newRow("no bin folder known") << "/usr/bin"
                                         << ""
                                         << ""
                                         << "/home/ann"
                                         << "/usr/bin";
}

void SettingsFolderTest::choose()
{
    QFETCH(QString, executableFolder);
    QFETCH(QString, installedBinFolder);
    QFETCH(QString, configHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QCOMPARE(SettingsFolder::choose({executableFolder, installedBinFolder, configHome, home}),
             expected);
}

// The test program lies in the build folder, never in the install prefix.
void SettingsFolderTest::thisProgramIsNotInstalled()
{
    QCOMPARE(SettingsFolder::ofThisProgram(), QCoreApplication::applicationDirPath());
}

void SettingsFolderTest::createMakesMissingParentsForOwnerOnly()
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral(".config/RV61"));
    QVERIFY(SettingsFolder::create(folder));
    const QFileDevice::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner |
                                               QFile::ExeOwner | QFile::ReadUser |
                                               QFile::WriteUser | QFile::ExeUser;
    for (const QString &made : {home.filePath(QStringLiteral(".config")), folder}) {
        QVERIFY2(QFileInfo(made).isDir(), qPrintable(made));
        QCOMPARE(QFileInfo(made).permissions(), ownerOnly);
    }
}

void SettingsFolderTest::createKeepsAnExistingFolder()
{
    QTemporaryDir home;
    QFile file(home.filePath(QStringLiteral("RV61ini.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QFileDevice::Permissions before = QFileInfo(home.path()).permissions();
    QVERIFY(SettingsFolder::create(home.path() + QStringLiteral("/")));
    QCOMPARE(QFileInfo(home.path()).permissions(), before);
    QVERIFY(file.exists());
}

void SettingsFolderTest::createFailsWhereAFileIsInTheWay()
{
    QTemporaryDir home;
    QFile inTheWay(home.filePath(QStringLiteral(".config")));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    QVERIFY(!SettingsFolder::create(home.filePath(QStringLiteral(".config"))));
    QVERIFY(!SettingsFolder::create(home.filePath(QStringLiteral(".config/RV61"))));
    QVERIFY(QFileInfo(inTheWay.fileName()).isFile());
}

QTEST_GUILESS_MAIN(SettingsFolderTest)
#include "tst_settingsfolder.moc"
