/*
 * Tests which folder SettingsFolder picks for the program's settings, the name of the file in it,
 * and the making of that folder. The choice is tested on a table of paths handed over as
 * arguments, so neither the install nor the environment of the machine has to be changed for it.
 * The making is tested in real temporary folders, a new one for each run of a test, with mode,
 * owner and failures read back from the system. No state passes from one test to another, so they
 * can run singly or in any order.
 */
#include "settings/settingsfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Qt Test pairs the slots by name: one ending in _data fills a table, and its partner then runs
// once for each row. A slot without such a partner runs once.
class SettingsFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void choose_data();
    void choose();
    void thisProgramIsNotInstalled();
    void fileIn_data();
    void fileIn();
    void createMakesMissingParentsForOwnerOnly_data();
    void createMakesMissingParentsForOwnerOnly();
    void createKeepsAnExistingFolder();
    void createFailsWhereAFileIsInTheWay();
};

void SettingsFolderTest::choose_data()
{
    // The rows below are streamed by position, so a column moved here has to move in every row as
    // well.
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
    // The configuration folder is set here and still not used: it counts only for a program lying
    // in the install's bin folder.
    QTest::newRow("copied into a folder of the user") << "/home/ann/tools"
                                                      << "/usr/bin"
                                                      << "/home/ann/cfg"
                                                      << "/home/ann"
                                                      << "/home/ann/tools";
    // A folder called bin is not enough, the whole path has to match.
    QTest::newRow("copied into another bin folder") << "/home/ann/bin"
                                                    << "/usr/local/bin"
                                                    << ""
                                                    << "/home/ann"
                                                    << "/home/ann/bin";
    // /usr/local is the beginning of /usr/local/bin, so a comparison of prefixes alone would
    // wrongly take this program for an installed one.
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
    // The XDG Base Directory rules call a relative path invalid, so this has to end like the unset
    // case, in .config of the home folder.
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
    // Lying under the home folder does not make a program a private copy: it is in the bin folder,
    // so it is installed.
    QTest::newRow("install in the home folder") << "/home/ann/.local/bin"
                                                << "/home/ann/.local/bin"
                                                << ""
                                                << "/home/ann"
                                                << "/home/ann/.config/RV61";
    // Only one of the two paths has the slash, so the two must be compared as folders and not as
    // plain text.
    QTest::newRow("bin folder written with a final slash") << "/opt/rv61/bin"
                                                           << "/opt/rv61/bin/"
                                                           << ""
                                                           << "/home/ann"
                                                           << "/home/ann/.config/RV61";
    // $HOME unset or empty: the user database knows the home folder.
    const passwd *const user = getpwuid(geteuid());
    // The expected path is built for the effective user, whatever account runs the test. cleanPath
    // matters for a home of "/", where joining gives "//.config/RV61" and the result has to be
    // "/.config/RV61".
    QTest::newRow("package, HOME unset")
        << "/usr/bin"
        << "/usr/bin"
        << ""
        << "" << QDir::cleanPath(QFile::decodeName(user ? user->pw_dir : "") + "/.config/RV61");
    // An empty bin folder matches no program, so the program's own folder is used.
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
    // The braces fill the four values by position. All are strings, so the compiler would not
    // notice two of them swapped.
    QCOMPARE(SettingsFolder::choose({executableFolder, installedBinFolder, configHome, home}),
             expected);
}

// The test program lies in the build folder, never in the install prefix.
void SettingsFolderTest::thisProgramIsNotInstalled()
{
    QCOMPARE(SettingsFolder::ofThisProgram(), QCoreApplication::applicationDirPath());
}

void SettingsFolderTest::fileIn_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");

    QTest::newRow("beside the program") << "/home/ann/rv61/build"
                                        << "/home/ann/rv61/build/RV61ini.txt";
    QTest::newRow("installed") << "/home/ann/.config/RV61"
                               << "/home/ann/.config/RV61/RV61ini.txt";
}

void SettingsFolderTest::fileIn()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(SettingsFolder::fileIn(folder), expected);
    QCOMPARE(SettingsFolder::fileName(), QStringLiteral("RV61ini.txt"));
}

// The superuser (sudo with the user's HOME) makes folders in a home that
// is not its own: they go to the home's owner, who must go on using them.
void SettingsFolderTest::createMakesMissingParentsForOwnerOnly_data()
{
    QTest::addColumn<int>("homeOwner"); // -1 for the user running the test

    QTest::newRow("own home") << -1;
    QTest::newRow("another user's home, as the superuser") << 4321;
}

void SettingsFolderTest::createMakesMissingParentsForOwnerOnly()
{
    QFETCH(int, homeOwner);
    // Giving a folder away needs the superuser, so for anyone else this row is skipped and the
    // own-home row still runs.
    if (homeOwner >= 0 && geteuid() != 0)
        QSKIP("Only the superuser can give a folder to another user");

    QTemporaryDir home;
    const QByteArray encodedHome = QFile::encodeName(home.path());
    // chown takes bare numbers, so no account 4321 has to exist. The group is one higher, 4322, so
    // that a user and group mixed up would show below.
    if (homeOwner >= 0)
        QCOMPARE(chown(encodedHome.constData(), uid_t(homeOwner), gid_t(homeOwner + 1)), 0);
    // Neither .config nor RV61 exists yet, so create() has two levels to make.
    const QString folder = home.filePath(QStringLiteral(".config/RV61"));
    // create() reports by its text: empty for success, otherwise the reason.
    QCOMPARE(SettingsFolder::create(folder), QString());
    for (const QString &made : {home.filePath(QStringLiteral(".config")), folder}) {
        QVERIFY2(QFileInfo(made).isDir(), qPrintable(made));
        struct stat status;
        QCOMPARE(stat(QFile::encodeName(made).constData(), &status), 0);
        // The mask drops the file type and keeps the permission, set-ID and sticky bits: a
        // folder's 040700 becomes 0700.
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
        QCOMPARE(status.st_uid, homeOwner >= 0 ? uid_t(homeOwner) : geteuid());
        QCOMPARE(status.st_gid, homeOwner >= 0 ? gid_t(homeOwner + 1) : getegid());
    }
}

void SettingsFolderTest::createKeepsAnExistingFolder()
{
    QTemporaryDir home;
    QFile file(home.filePath(QStringLiteral("RV61ini.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QFileDevice::Permissions before = QFileInfo(home.path()).permissions();
    // The folder exists and is given with a final slash, which has to count as success and leave
    // its mode and contents alone.
    QCOMPARE(SettingsFolder::create(home.path() + QStringLiteral("/")), QString());
    QCOMPARE(QFileInfo(home.path()).permissions(), before);
    QVERIFY(file.exists());
}

void SettingsFolderTest::createFailsWhereAFileIsInTheWay()
{
    QTemporaryDir home;
    QFile inTheWay(home.filePath(QStringLiteral(".config")));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    // The path exists but is a file, so existing alone must not count as success.
    QVERIFY(!SettingsFolder::create(home.filePath(QStringLiteral(".config"))).isEmpty());
    // The report names the folder that could not be made and why.
    const QString failure = SettingsFolder::create(home.filePath(QStringLiteral(".config/RV61")));
    QVERIFY2(failure.contains(inTheWay.fileName()), qPrintable(failure));
    // ENOTDIR is what the system reports when a parent in a path is no folder. The expected words
    // come from strerror too, so the check holds in any locale.
    QVERIFY2(failure.contains(QString::fromLocal8Bit(strerror(ENOTDIR))), qPrintable(failure));
    QVERIFY(QFileInfo(inTheWay.fileName()).isFile());
}

// This main makes a QCoreApplication, which applicationDirPath() above needs, but no GUI, so no
// display is required. The .moc is included below because the Q_OBJECT class is declared in this
// source file.
QTEST_GUILESS_MAIN(SettingsFolderTest)
#include "tst_settingsfolder.moc"
