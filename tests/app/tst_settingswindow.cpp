/*
 * Drives the real settings window through start and close and compares the settings file byte for
 * byte with what is expected. Most tests prepare a file through a WindowDriver, check what the
 * window shows, close it and read the file back. Others put something that is no plain file in its
 * place, or make the write fail, and check what message boxes appear through a MessageBoxAnswerer.
 * That object has to exist before the step that may raise a box, which for faults at start means
 * before the window is built. Rows for the odd things are shared between the start tests and the
 * close tests.
 */
#include "app/bookplatelist.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/settingsfiles.h"
#include "tests/support/windowdriver.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What stands in the settings file's place instead of a plain file.
enum class InItsPlace {
    Folder,
    // Opening a pipe for reading waits until a writer turns up, so a careless read would hang the
    // program rather than fail.
    NamedPipe,
    // open() on a socket's name fails on Linux; a socket is reached through connect() instead.
    Socket,
    // Reading this one never comes to an end, so reading up to the end of the file would never
    // finish. The link also shows whether the program judges the target and not the link.
    LinkToZeroDevice,
    SparseHugeFile,
};

// Leaves a socket's name in the file system with nobody listening behind it. Returns false for a
// path that does not fit the address structure.
bool makeSocket(const QByteArray &path)
{
    // The zeroes matter: the copy below adds no terminator, so the byte after the path has to be 0
    // already.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The >= keeps one byte for the terminator. Where sun_path has 108 bytes, as on Linux, a path
    // of 107 bytes passes and one of 108 is refused.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    // Closing the descriptor does not remove the name that bind() made, and the name is all the
    // tests need.
    close(fd);
    return bound;
}

// Devices are made in the test's own folder, never the system's.
bool makeDevice(const QString &path, unsigned minorNumber)
{
    // On Linux, making a character device takes the superuser's rights or the matching capability,
    // so the rows that use one depend on how the test is run. The caller passes minor number 5 for
    // the zero device and 3 for the null device.
    return mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, minorNumber)) == 0;
}

// Makes the thing under exactly the given path and says whether that worked. Nothing may stand
// there yet: mkfifo(), bind(), mknod() and the making of a link all fail on a name that is taken.
bool put(InItsPlace thing, const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    QFile file(path);
    switch (thing) {
    case InItsPlace::Folder:
        return QDir().mkpath(path);
    case InItsPlace::NamedPipe:
        return mkfifo(encoded.constData(), 0666) == 0;
    case InItsPlace::Socket:
        return makeSocket(encoded);
    case InItsPlace::LinkToZeroDevice:
        // The device gets a name beside the settings file and the link takes the file's own name.
        // The link's target is relative, so it resolves in the link's folder, and it fits only
        // when path ends in RV61ini.txt.
        return makeDevice(path + QStringLiteral(".zero"), 5) &&
               QFile::link(QStringLiteral("RV61ini.txt.zero"), path);
    case InItsPlace::SparseHugeFile:
        // Growing the empty file sets its length to 209715200 bytes without writing data, so on a
        // file system with sparse files it takes hardly any disk space. That is 200 times the 1
        // MiB limit named in the report.
        return file.open(QIODevice::WriteOnly) && file.resize(200 * 1024 * 1024);
    }
    return false;
}

// What lstat() says of path: its kind, device and size.
QString standingOf(const QString &path)
{
    // lstat() neither follows a link nor opens anything, so taking this description cannot block
    // or disturb the thing described. For the link to the zero device it gives the link's own
    // mode, on Linux 120777 in octal, and as size the 16 characters of its target.
    struct stat status;
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("nothing");
    return QStringLiteral("%1 %2 %3")
        .arg(status.st_mode, 0, 8)
        .arg(status.st_rdev)
        .arg(status.st_size);
}

} // namespace

// QTest needs this to carry the enum in a data column. The macro has to stand at global scope, so
// the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(InItsPlace)

namespace {

// Each thing that may stand under the settings file's name and is no plain
// file to read or write, with the reason a report gives for it.
void addThingRows()
{
    // The column names and types have to match the QFETCH calls in both tests that use these rows.
    QTest::addColumn<InItsPlace>("thing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << InItsPlace::Folder << QStringLiteral("a directory");
    QTest::newRow("named pipe") << InItsPlace::NamedPipe << QStringLiteral("a named pipe");
    QTest::newRow("socket") << InItsPlace::Socket << QStringLiteral("a socket");
    // The reason names the device and not the link, so a report passes only if the program looked
    // through the link to what it leads to.
    QTest::newRow("link to the zero device")
        << InItsPlace::LinkToZeroDevice << QStringLiteral("a character device");
    QTest::newRow("sparse 200 MB file")
        << InItsPlace::SparseHugeFile << QStringLiteral("larger than 1 MiB");
}

} // namespace

// QTest runs the private slots in the order of their declaration. A slot whose name ends in _data
// is not a test itself: it fills the table for the test of the same name, which then runs once for
// each row.
class SettingsWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void firstCloseWritesDefaults();
    void everySettingGoesThroughTheWindow();
    void startsFromFile_data();
    void startsFromFile();
    void closeWritesMovedWindowAndKeepsOtherLines();
    void sizeThatMakesNoWindowClosesWithTheSizeUsed();
    void eightBitTextsQueuedAsShownAndWrittenBackAsRead();
    void unreadableFileStartsWithDefaults_data();
    void unreadableFileStartsWithDefaults();
    void nullDeviceKeepsNoSettings_data();
    void nullDeviceKeepsNoSettings();
    void fileEditedWhileRunningKeepsTheEdit();
    void emptyFirstLineGoesOnEveryBookplate();
    void refusedCloseWritesNothing();
    void failedWriteKeepsWindowAndFile_data();
    void failedWriteKeepsWindowAndFile();
    void writeFailingPartWayReportedAndStops();
    void endingAfterFailedWriteClosesWithoutWriting();
    void missingFolderIsMadeByTheFirstCloseOnly_data();
    void missingFolderIsMadeByTheFirstCloseOnly();
    void folderThatCannotBeMadeIsReportedByFilePath();
};

void SettingsWindowTest::firstCloseWritesDefaults()
{
    WindowDriver d;
    QVERIFY(!QFile::exists(d.settingsPath()));
    QVERIFY(d.window()->close());
    QCOMPARE(d.settingsFileText(), firstCloseText);
}

// Every key of the table, none at its default: the window takes each one at
// start and gives it back at close.
void SettingsWindowTest::everySettingGoesThroughTheWindow()
{
    // The text is both input and expected output, so it has to be in the form that a close writes;
    // a change of spacing, key order or line ends fails the comparison as surely as a lost value.
    const QByteArray fileText = settingsFileText(settingsOtherThanDefaults());
    WindowDriver d(fileText);
    QVERIFY(d.window()->close());
    QCOMPARE(d.settingsFileText(), fileText);
}

void SettingsWindowTest::startsFromFile_data()
{
    // Each row gives the file's bytes, then the place, size and two label texts the window should
    // have. A key missing from the file takes its default: 20, 20, 590 and 515 for the bounds, and
    // the two texts seen in most rows.
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("secondLine");

    QTest::newRow("all keys") << QByteArray(
                                     "[WindowPosnEtc]\nLeft=100\nTop=50\nWidth=640\nHeight=480\n"
                                     "[BookPlate]\nFirstLine=Ex libris Ann\n"
                                     "PrefixSecondLine=Cat. ")
                              << QRect(100, 50, 640, 480) << "Ex libris Ann"
                              << "Cat.hf-12101a"; // the blank is stripped
    // Only Left is given, so 40 replaces the default 20 while Top, Width and Height stay at 20,
    // 590 and 515.
    QTest::newRow("letter case of names, blanks around values")
        << QByteArray("[windowposnetc]\r\nleft = 40\r\n[BOOKPLATE]\r\nfirstline =  Mine  \r\n")
        << QRect(40, 20, 590, 515) << "Mine"
        << "Catalog ID: LMV318-hf-12101a";
    // Each value fails in its own way: letters, nothing at all, a fraction, and a number too large
    // for 32 bits. 600.5 is not cut to 600 but gives the default width 590.
    QTest::newRow("bad integers take defaults")
        << QByteArray("[WindowPosnEtc]\nLeft=abc\nTop=\nWidth=600.5\nHeight=99999999999\n")
        << QRect(20, 20, 590, 515) << "From the library of Quorbin"
        << "Catalog ID: LMV318-hf-12101a";
    QTest::newRow("blanks in brackets make another section")
        << QByteArray("[ BookPlate ]\nFirstLine=Not read\n") << QRect(20, 20, 590, 515)
        << "From the library of Quorbin"
        << "Catalog ID: LMV318-hf-12101a";
    // A key that is present but empty differs from a missing one: the first line stays empty and
    // the second is the bare hf-12101a, with no default prefix.
    QTest::newRow("empty texts stay empty")
        << QByteArray("[BookPlate]\nFirstLine=\nPrefixSecondLine=\n") << QRect(20, 20, 590, 515)
        << ""
        << "hf-12101a";
    QTest::newRow("markup and ampersands shown as typed")
        << QByteArray("[BookPlate]\nFirstLine=<b>Ann</b> & &Bob\nPrefixSecondLine=<i>ID</i> ")
        << QRect(20, 20, 590, 515) << "<b>Ann</b> & &Bob"
        << "<i>ID</i>hf-12101a";
    // A size that makes no window would leave an invisible program that
    // cannot be closed: the default size stands in, the position stays.
    QTest::newRow("zero width, negative height")
        << QByteArray("[WindowPosnEtc]\nLeft=150\nTop=130\nWidth=0\nHeight=-3\n")
        << QRect(150, 130, 590, 515) << "From the library of Quorbin"
        << "Catalog ID: LMV318-hf-12101a";
    // Position and size are judged apart: -5000 and -40 are kept as they are, while -1 and 0 give
    // way to 590 and 515.
    QTest::newRow("negative width, zero height, position off the screen")
        << QByteArray("[WindowPosnEtc]\nLeft=-5000\nTop=-40\nWidth=-1\nHeight=0\n")
        << QRect(-5000, -40, 590, 515) << "From the library of Quorbin"
        << "Catalog ID: LMV318-hf-12101a";
    // The offscreen desktop is 800 by 800.
    QTest::newRow("larger than the desktop")
        << QByteArray("[WindowPosnEtc]\nLeft=150\nTop=130\nWidth=2147483647\nHeight=801\n")
        << QRect(150, 130, 590, 515) << "From the library of Quorbin"
        << "Catalog ID: LMV318-hf-12101a";
    // The lower bound itself: 1 is accepted where 0 is not.
    QTest::newRow("smallest size kept") << QByteArray("[WindowPosnEtc]\nWidth=1\nHeight=1\n")
                                        << QRect(20, 20, 1, 1) << "From the library of Quorbin"
                                        << "Catalog ID: LMV318-hf-12101a";
    // Texts of older editors come in 8-bit bytes, not UTF-8.
    QTest::newRow("Latin-1 texts")
        << QByteArray("[BookPlate]\nFirstLine=Biblioth\xe8que de Zo\xeb\n"
                      "PrefixSecondLine=N\xb0 \xabZo\xeb\xbb-\n")
        << QRect(20, 20, 590, 515) << QStringLiteral("Biblioth\u00e8que de Zo\u00eb")
        << QStringLiteral("N\u00b0 \u00abZo\u00eb\u00bb-hf-12101a");
    // The same first line as in the row before, now with two bytes for each accented letter. Both
    // encodings have to give the same text.
    QTest::newRow("UTF-8 texts") << QByteArray(
                                        "[BookPlate]\nFirstLine=Biblioth\xc3\xa8que de Zo\xc3\xab\n"
                                        "PrefixSecondLine=\xe2\x80\x9cZo\xc3\xab\xe2\x80\x9d-\n")
                                 << QRect(20, 20, 590, 515)
                                 << QStringLiteral("Biblioth\u00e8que de Zo\u00eb")
                                 << QStringLiteral("\u201cZo\u00eb\u201d-hf-12101a");
    // Bytes 0x80 to 0x9F are control characters in Latin-1 but printable ones in Windows-1252, so
    // this row tells the two apart: 0x93 and 0x94 are the curly quotes, 0x96 the dash and 0x80 the
    // euro sign.
    QTest::newRow("Windows-1252 quotes, dash and euro")
        << QByteArray("[BookPlate]\nFirstLine=\x93Zo\xeb\x94 \x96 5 \x80\n")
        << QRect(20, 20, 590, 515) << QStringLiteral("\u201cZo\u00eb\u201d \u2013 5 \u20ac")
        << "Catalog ID: LMV318-hf-12101a";
}

void SettingsWindowTest::startsFromFile()
{
    QFETCH(QByteArray, fileText);
    QFETCH(QRect, bounds);
    QFETCH(QString, firstLine);
    QFETCH(QString, secondLine);

    WindowDriver d(fileText);
    QCOMPARE(QRect(d.window()->pos(), d.window()->size()), bounds);
    QCOMPARE(d.caption("laBookPlateFirstLine"), firstLine);
    QCOMPARE(d.caption("laBookPlateSecondLine"), secondLine);
    // With QLabel's default format, text that looks like markup is drawn as rich text, and
    // "<b>Ann</b>" would lose its tags on the screen. Comparing the captions alone would not show
    // that.
    for (const char *name : {"laBookPlateFirstLine", "laBookPlateSecondLine"})
        QCOMPARE(d.control<QLabel>(name)->textFormat(), Qt::PlainText);
    QCOMPARE(d.settingsFileText(), fileText); // reading changes nothing
}

void SettingsWindowTest::closeWritesMovedWindowAndKeepsOtherLines()
{
    // The input mixes what a rewrite has to respect: a comment, a foreign section, an unknown key,
    // names in lower case, blanks around a value and a byte that is not UTF-8.
    const QByteArray before = "; my settings\n"
                              "[Other]\nKeep=me\n"
                              "[windowposnetc]\nleft=1\nExtra=2\n"
                              "[BookPlate]\nFirstLine=  Caf\xe9 Ann  \n";
    WindowDriver d(before);
    QCOMPARE(d.caption("laBookPlateFirstLine").left(3), QStringLiteral("Caf"));
    d.window()->move(123, 45);
    d.window()->resize(600, 500);
    QVERIFY(d.window()->close());
    // Known keys change where they stand and keep their spelling: left=1 becomes left=123. Missing
    // keys go to the end of their section, so Top, Width and Height follow Extra. Line ends become
    // CR LF, an empty line parts the sections, the blanks around the name are gone, and the
    // accented letter is still the single byte 0xE9.
    QCOMPARE(d.settingsFileText(), QByteArray("; my settings\r\n"
                                              "[Other]\r\nKeep=me\r\n\r\n"
                                              "[windowposnetc]\r\nleft=123\r\nExtra=2\r\n"
                                              "Top=45\r\nWidth=600\r\nHeight=500\r\n\r\n"
                                              "[BookPlate]\r\nFirstLine=Caf\xe9 Ann\r\n"
                                              "PrefixSecondLine=Catalog ID: LMV318-\r\n"));
}

void SettingsWindowTest::sizeThatMakesNoWindowClosesWithTheSizeUsed()
{
    WindowDriver d("[WindowPosnEtc]\nLeft=150\nTop=130\nWidth=0\nHeight=-3\n");
    QVERIFY(d.window()->close());
    // The file gets the size the window really had, 590 by 515, in place of 0 and -3, so the next
    // start finds a usable size. The position was valid and is written back unchanged.
    QCOMPARE(d.settingsFileText(), QByteArray("[WindowPosnEtc]\r\nLeft=150\r\nTop=130\r\n"
                                              "Width=590\r\nHeight=515\r\n\r\n"
                                              "[BookPlate]\r\n"
                                              "FirstLine=From the library of Quorbin\r\n"
                                              "PrefixSecondLine=Catalog ID: LMV318-\r\n"));
}

void SettingsWindowTest::eightBitTextsQueuedAsShownAndWrittenBackAsRead()
{
    const QByteArray before = "[BookPlate]\r\nFirstLine=Biblioth\xe8que de Zo\xeb\r\n"
                              "PrefixSecondLine=N\xb0 \r\n";
    WindowDriver d(before);
    d.replaceText("eThirdLine", QStringLiteral("Title"));
    d.click("buAdd");
    // A queued bookplate starts with the two lines from the labels. The prefix "N\xb0 " lost its
    // blank when it was read, so the number follows the degree sign directly.
    QCOMPARE(d.control<BookplateList>("meBookPlates")->lines().first(2),
             (QStringList{QStringLiteral("Biblioth\u00e8que de Zo\u00eb"),
                          QStringLiteral("N\u00b0hf-12101a")}));
    // The queue has to be empty before closing: with a bookplate in it, close() raises a box and
    // can be refused, as refusedCloseWritesNothing() shows.
    d.click("buClearMemo");
    QVERIFY(d.window()->close());
    // Each accented letter goes back as the one byte it came from and not as two bytes of UTF-8.
    // Only the start is compared because the window's section, missing from the input, is added
    // after this one.
    QVERIFY(d.settingsFileText().startsWith(
        "[BookPlate]\r\nFirstLine=Biblioth\xe8que de Zo\xeb\r\nPrefixSecondLine=N\xb0\r\n\r\n"));
}

void SettingsWindowTest::unreadableFileStartsWithDefaults_data()
{
    // None of them can be read, even by the superuser, and none may block.
    addThingRows();
}

void SettingsWindowTest::unreadableFileStartsWithDefaults()
{
    QFETCH(InItsPlace, thing);
    QFETCH(QString, reason);

    // Made before the driver because the report appears while the driver is still being built;
    // with nobody to answer it, the start would wait for ever.
    MessageBoxAnswerer answerer;
    // If the time runs out, SIGALRM's default action ends the whole test program, which is the
    // only way out of a read that blocks inside the constructor.
    alarm(120); // only a start that hangs ends here
    // The thing has to be in place before the window reads its settings, so it is put there from a
    // callback. A failure ends the program through qFatal() because QVERIFY would only leave the
    // lambda, and the test would go on with nothing in place.
    WindowDriver d([thing](const WindowDriver &driver) {
        if (!put(thing, driver.settingsPath()))
            qFatal("cannot put the row's thing in the settings file's place");
    });
    alarm(0);
    QCOMPARE(answerer.seen().size(), 1);
    const QString text = answerer.seen().first().text;
    QVERIFY2(text.contains(QDir::toNativeSeparators(d.settingsPath())), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));

    // Start-up went on to the end, with the defaults.
    QCOMPARE(QRect(d.window()->pos(), d.window()->size()), QRect(20, 20, 590, 515));
    QCOMPARE(d.caption("laBookPlateSecondLine"), QStringLiteral("Catalog ID: LMV318-hf-12101a"));
    QCOMPARE(d.caption("laCentury"), QStringLiteral("20"));
    QCOMPARE(WindowDriver::clipboardText(), QStringLiteral("hf12101a"));
    d.replaceText("eThirdLine", QStringLiteral("Title"));
    QVERIFY(d.control<QPushButton>("buAdd")->isEnabled());

    // By the close, the file can be read (a passing fault, another copy
    // that held it): the texts this run never read are the file's, not the
    // defaults shown, while the window's place is this run's.
    if (thing == InItsPlace::Folder)
        QVERIFY(QDir(d.settingsPath()).removeRecursively());
    else
        QVERIFY(QFile::remove(d.settingsPath()));
    // Left=1 and the two Ann texts each differ from what this run holds, so the comparison after
    // the close shows for each key which side won.
    d.writeSettingsFile("[WindowPosnEtc]\r\nLeft=1\r\n\r\n"
                        "[BookPlate]\r\nFirstLine=Ex libris Ann\r\nPrefixSecondLine=Ann-\r\n");
    d.window()->move(123, 45);
    QVERIFY(d.window()->close());
    // Left goes from 1 to 123 and the other window keys are added, while both texts stay. Writing
    // the defaults shown on the labels here would destroy texts the user still has in the file.
    QCOMPARE(d.settingsFileText(),
             QByteArray("[WindowPosnEtc]\r\nLeft=123\r\nTop=45\r\nWidth=590\r\nHeight=515\r\n\r\n"
                        "[BookPlate]\r\nFirstLine=Ex libris Ann\r\nPrefixSecondLine=Ann-\r\n"));
}

// The null device under the name, or a link to it, asks to keep no settings:
// the program starts with the defaults and closes, both without a word, and
// the device stays.
void SettingsWindowTest::nullDeviceKeepsNoSettings_data()
{
    QTest::addColumn<bool>("throughLink");

    QTest::newRow("null device") << false;
    QTest::newRow("link to the null device") << true;
}

void SettingsWindowTest::nullDeviceKeepsNoSettings()
{
    QFETCH(bool, throughLink);

    MessageBoxAnswerer answerer;
    // The device stands either under the settings file's own name or beside it with .null added.
    // In the second case a relative link takes the file's name, so it resolves in the same folder.
    WindowDriver d([throughLink](const WindowDriver &driver) {
        const QString device = driver.settingsPath() + (throughLink ? ".null" : "");
        if (!makeDevice(device, 3) ||
            (throughLink &&
             !QFile::link(QStringLiteral("RV61ini.txt.null"), driver.settingsPath())))
            qFatal("cannot make the null device");
    });
    const QString folder = QFileInfo(d.settingsPath()).path();
    // QDir::System is needed for the list to include devices. Comparing the list before and after
    // the close shows a temporary file left behind as well as a removed entry.
    const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::System |
                                                             QDir::Hidden | QDir::NoDotAndDotDot);
    // With a link, the device behind it is described: lstat() on the link would say nothing about
    // whether the device was replaced.
    const QString deviceBefore = standingOf(d.settingsPath() + (throughLink ? ".null" : ""));
    QCOMPARE(QRect(d.window()->pos(), d.window()->size()), QRect(20, 20, 590, 515));

    d.window()->move(123, 45);
    QVERIFY(d.window()->close());
    // The answerer was there before the window, so a count of 0 covers the start as well as the
    // close.
    QCOMPARE(answerer.seen().size(), 0);
    QCOMPARE(standingOf(d.settingsPath() + (throughLink ? ".null" : "")), deviceBefore);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                    QDir::NoDotAndDotDot),
             entriesBefore);
}

void SettingsWindowTest::fileEditedWhileRunningKeepsTheEdit()
{
    WindowDriver d("[BookPlate]\nFirstLine=Ann\n");
    // Another copy of the program, or the user, changes the file meanwhile.
    d.writeSettingsFile("[BookPlate]\nFirstLine=Bob\nNote=kept\n[Extra]\nA=1\n");
    QVERIFY(d.window()->close());
    // The close works from the file as it is now, not as it was at start: Note and the Extra
    // section, added meanwhile, survive. For the keys the program owns, this run's values win, so
    // Bob becomes Ann again.
    QCOMPARE(d.settingsFileText(), QByteArray("[BookPlate]\r\nFirstLine=Ann\r\nNote=kept\r\n"
                                              "PrefixSecondLine=Catalog ID: LMV318-\r\n\r\n"
                                              "[Extra]\r\nA=1\r\n\r\n"
                                              "[WindowPosnEtc]\r\nLeft=20\r\nTop=20\r\n"
                                              "Width=590\r\nHeight=515\r\n"));
}

void SettingsWindowTest::emptyFirstLineGoesOnEveryBookplate()
{
    WindowDriver d("[BookPlate]\nFirstLine=\n");
    d.replaceText("eThirdLine", QStringLiteral("Title"));
    d.click("buAdd");
    // The empty first line keeps its place as an empty entry; dropping it would move the other
    // lines up. Two empty lines end the bookplate.
    QCOMPARE(d.control<BookplateList>("meBookPlates")->lines(),
             (QStringList{"", "Catalog ID: LMV318-hf-12101a", "Title", "", ""}));
    d.click("buClearMemo");
    QVERIFY(d.window()->close());
    QVERIFY(d.settingsFileText().contains("\r\nFirstLine=\r\n"));
}

void SettingsWindowTest::refusedCloseWritesNothing()
{
    MessageBoxAnswerer answerer;
    WindowDriver d;
    d.replaceText("eThirdLine", QStringLiteral("Title"));
    d.click("buAdd");
    // The queued bookplate makes the close raise a box, and the answer given keeps the window
    // open. Settings may be written only once the close is certain, so no file may exist
    // afterwards.
    QVERIFY(!d.window()->close());
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(d.window()->isVisible());
    QVERIFY(!QFile::exists(d.settingsPath()));
}

void SettingsWindowTest::failedWriteKeepsWindowAndFile_data()
{
    addThingRows();
}

// What stands in the file's place at close is reported, never written to,
// replaced or opened.
void SettingsWindowTest::failedWriteKeepsWindowAndFile()
{
    QFETCH(InItsPlace, thing);
    QFETCH(QString, reason);

    MessageBoxAnswerer answerer;
    WindowDriver d;
    // Placed only after the window has started normally, so the one box counted below comes from
    // the close and not from the start.
    QVERIFY(put(thing, d.settingsPath()));
    const QString before = standingOf(d.settingsPath());
    alarm(120); // only a close that hangs ends here
    QVERIFY(!d.window()->close());
    alarm(0);
    QVERIFY(d.window()->isVisible());
    QCOMPARE(answerer.seen().size(), 1);
    const MessageBoxAnswerer::SeenBox box = answerer.seen().first();
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(d.settingsPath())), qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    // Carry on is the default button and the escape button too, so neither Enter nor Escape can
    // end the program with its settings unsaved.
    QCOMPARE(box.buttons, (QStringList{"Carry on", "End program"}));
    QCOMPARE(box.defaultButton, QStringLiteral("Carry on"));
    QCOMPARE(box.escapeButton, QStringLiteral("Carry on"));
    QCOMPARE(standingOf(d.settingsPath()), before);

    // The next close tries again.
    if (thing == InItsPlace::Folder)
        QVERIFY(QDir(d.settingsPath()).removeRecursively());
    else
        QVERIFY(QFile::remove(d.settingsPath()));
    // The earlier failure must leave no trace: with the way free, the result is the same text as
    // after an undisturbed first close.
    QVERIFY(d.window()->close());
    QCOMPARE(d.settingsFileText(), firstCloseText);
}

// A rewrite that cannot be written whole (here a file size limit stands in for
// a full disk) is reported like any other failed write, and the later writes
// of that close do not take place.
void SettingsWindowTest::writeFailingPartWayReportedAndStops()
{
    MessageBoxAnswerer answerer;
    const QByteArray before = "; mine\r\n[WindowPosnEtc]\r\nLeft=150\r\n";
    WindowDriver d(before);
    // Taken so that a half-written temporary file left in the folder after the failure would show
    // up.
    const QStringList entriesBefore = QFileInfo(d.settingsPath()).dir().entryList(QDir::Files);
    {
        // The limit holds only inside this block; it has to be gone before the second close, which
        // is expected to succeed.
        FileSizeLimit limit;
        QVERIFY(limit.isSet());
        QVERIFY(!d.window()->close());
    }
    QVERIFY(d.window()->isVisible());
    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().first().buttons, (QStringList{"Carry on", "End program"}));
    // The system's own text for EFBIG, the error a write gets beyond the file size limit. The
    // report has to pass on the cause, not just say that writing failed.
    QVERIFY2(answerer.seen().first().text.contains(QStringLiteral("File too large")),
             qPrintable(answerer.seen().first().text));
    // The old content has to survive whole: a rewrite that cut the file short first and then
    // failed would lose the user's comment line.
    QCOMPARE(d.settingsFileText(), before);
    QCOMPARE(QFileInfo(d.settingsPath()).dir().entryList(QDir::Files), entriesBefore);

    QVERIFY(d.window()->close()); // there is room again
    QVERIFY(d.settingsFileText().contains("\r\nPrefixSecondLine=Catalog ID: LMV318-\r\n"));
}

void SettingsWindowTest::endingAfterFailedWriteClosesWithoutWriting()
{
    MessageBoxAnswerer answerer(QStringLiteral("End program"));
    WindowDriver d("[BookPlate]\nFirstLine=Ann\n");
    // Takes the write permission away so that the close has a failed write to report.
    QVERIFY(QFile::setPermissions(d.settingsPath(), QFileDevice::ReadOwner |
                                                        QFileDevice::ReadGroup |
                                                        QFileDevice::ReadOther));
    QVERIFY(d.window()->close());
    QCOMPARE(answerer.seen().size(), 1);
    QVERIFY(!d.window()->isVisible());
    // The line ends are still plain LF. A rewrite, even with the same values, would have turned
    // them into CR LF and added the missing keys.
    QCOMPARE(d.settingsFileText(), QByteArray("[BookPlate]\nFirstLine=Ann\n"));
}

// An installed copy's settings folder does not exist before its first close:
// starting must not make it, the first close must. The superuser, run with a
// user's HOME, leaves what it made to that user.
void SettingsWindowTest::missingFolderIsMadeByTheFirstCloseOnly_data()
{
    QTest::addColumn<int>("homeOwner"); // -1 for the user running the test

    QTest::newRow("own home") << -1;
    QTest::newRow("another user's home, as the superuser") << 4321;
}

void SettingsWindowTest::missingFolderIsMadeByTheFirstCloseOnly()
{
    QFETCH(int, homeOwner);
    if (homeOwner >= 0 && geteuid() != 0)
        QSKIP("Only the superuser can give a folder to another user");

    QTemporaryDir home;
    // The group is made one higher than the owner, 4322 beside 4321, so code that mixed up the two
    // or set only one of them would fail the checks below.
    if (homeOwner >= 0)
        QCOMPARE(chown(QFile::encodeName(home.path()).constData(), uid_t(homeOwner),
                       gid_t(homeOwner + 1)),
                 0);
    // Neither .config nor RV61 exists in the fresh home, so the close has to make two levels of
    // folders. The window is built directly here, with its settings folder given by a function.
    const QString folder = home.filePath(QStringLiteral(".config/RV61"));
    TRV61f1 window(
        {[folder] { return folder; }, [] { return std::make_unique<FakePrintTarget>(); }});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Checked at the upper level: if .config is missing, nothing below it can have been made
    // either.
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".config"))));

    QVERIFY(window.close());
    QFile file(folder + QStringLiteral("/RV61ini.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), firstCloseText);
    // The owner and group of both folders and of the file are checked one by one. A folder left to
    // the superuser would keep the home's owner from changing his settings later.
    for (const QString &made :
         {home.filePath(QStringLiteral(".config")), folder, file.fileName()}) {
        struct stat status;
        QCOMPARE(stat(QFile::encodeName(made).constData(), &status), 0);
        QCOMPARE(status.st_uid, homeOwner >= 0 ? uid_t(homeOwner) : geteuid());
        QCOMPARE(status.st_gid, homeOwner >= 0 ? gid_t(homeOwner + 1) : getegid());
    }
}

void SettingsWindowTest::folderThatCannotBeMadeIsReportedByFilePath()
{
    MessageBoxAnswerer answerer;
    QTemporaryDir home;
    // A plain file named .config stands where a folder is needed, so RV61 cannot be made below it,
    // whoever runs the test: the superuser gets ENOTDIR as well.
    QFile inTheWay(home.filePath(QStringLiteral(".config")));
    QVERIFY(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    const QString folder = home.filePath(QStringLiteral(".config/RV61"));
    TRV61f1 window(
        {[folder] { return folder; }, [] { return std::make_unique<FakePrintTarget>(); }});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QCOMPARE(answerer.seen().size(), 1);
    // The report has to name the settings file the user is missing as well as the obstacle, which
    // is .config and not the RV61 folder below it.
    const QString path = QDir::toNativeSeparators(folder + QStringLiteral("/RV61ini.txt"));
    const QString text = answerer.seen().first().text;
    QVERIFY2(text.contains(path), qPrintable(text));
    // The folder that could not be made, and why.
    QVERIFY2(text.contains(QStringLiteral("\"%1\" cannot be made: %2")
                               .arg(QDir::toNativeSeparators(inTheWay.fileName()),
                                    QString::fromLocal8Bit(strerror(ENOTDIR)))),
             qPrintable(text));
}

// Makes the application object that widgets need, then runs the slots. The moc output is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(SettingsWindowTest)
#include "tst_settingswindow.moc"
