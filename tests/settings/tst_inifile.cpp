#include "filesizelimit.h"
#include "inifile.h"
#include "nobodyrun.h"
#include "settingsfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>

namespace {

const QByteArray fallback = QByteArrayLiteral("(default)");

QString settingsPath(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("RV61ini.txt"));
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// How a failed write is brought about.
enum class Obstacle {
    ReadOnlyFile,
    DirectoryInFilesPlace,
    MissingFolder,
    FileSizeLimit,
    FileSizeLimitInLockedFolder,
    FullDisk,
};

// A child of the test that finds a small, full filesystem here.
const char *const fullDiskVariable = "RV61_TEST_FULL_DISK";

// Runs the current row again in a child process inside a mount namespace of
// its own, with a small tmpfs mounted on a new folder, so that a crashed test
// leaves no mount behind. Empty when it passed; else why not.
QString runCurrentRowOnSmallFilesystem(bool *refused)
{
    QTemporaryDir mountPoint;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(fullDiskVariable), mountPoint.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString row =
        QStringLiteral("%1:%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                    QString::fromUtf8(QTest::currentDataTag()));
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 77; exec \"$@\""),
                 mountPoint.path(), QCoreApplication::applicationFilePath(), row});
    if (!child.waitForFinished(120000))
        return QStringLiteral("the child did not finish");
    const QString output = QString::fromLocal8Bit(child.readAll());
    *refused = child.exitCode() == 77;
    return child.exitCode() == 0 ? QString() : output;
}

// Fills the filesystem of folder until it takes not one byte more.
bool fillFilesystem(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(512, 'x');
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("x", 1) == 1) {
    }
    return filler.error() != QFileDevice::NoError;
}

} // namespace

Q_DECLARE_METATYPE(Obstacle)

class IniFileTest : public QObject
{
    Q_OBJECT

private slots:
    void readText_data();
    void readText();
    void readInteger_data();
    void readInteger();
    void missingFileReadsDefaultsAndIsNotCreated();
    void update_data();
    void update();
    void writeInteger_data();
    void writeInteger();
    void valueWrittenBackWithItsBytes_data();
    void valueWrittenBackWithItsBytes();
    void unreadableFile_data();
    void unreadableFile();
    void failedWriteKeepsOldContent_data();
    void failedWriteKeepsOldContent();
    void rewriteKeepsNamesOwnerAndAccess_data();
    void displayText_data();
    void displayText();
    void rewriteKeepsNamesOwnerAndAccess();
    void unreadableWriteRefused_data();
    void unreadableWriteRefused();
    void permissionsKept_data();
    void permissionsKept();
    void rewriteReplacesFileWhole();
};

void IniFileTest::readText_data()
{
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("plain") << QByteArray("[BookPlate]\r\nFirstLine=Quorbin\r\n")
                           << QByteArray("BookPlate") << QByteArray("FirstLine")
                           << QByteArray("Quorbin");
    QTest::newRow("section name in other case")
        << QByteArray("[bookPLATE]\r\nFirstLine=Quorbin\r\n") << QByteArray("BookPlate")
        << QByteArray("FirstLine") << QByteArray("Quorbin");
    QTest::newRow("key name in other case")
        << QByteArray("[BookPlate]\r\nfirstline=Quorbin\r\n") << QByteArray("BookPlate")
        << QByteArray("FirstLine") << QByteArray("Quorbin");
    QTest::newRow("no case folding beyond ASCII")
        << QByteArray("[S]\r\nK\xC9Y=upper\r\n") << QByteArray("S") << QByteArray("k\xE9y")
        << fallback;
    QTest::newRow("first of two keys") << QByteArray("[S]\r\nk=first\r\nK=second\r\n")
                                       << QByteArray("S") << QByteArray("k") << QByteArray("first");
    QTest::newRow("first of two sections")
        << QByteArray("[S]\r\nk=first\r\n[s]\r\nk=second\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("first");
    QTest::newRow("key only in second section of that name")
        << QByteArray("[S]\r\na=1\r\n[S]\r\nk=second\r\n") << QByteArray("S") << QByteArray("k")
        << fallback;
    QTest::newRow("blanks in brackets belong to the name")
        << QByteArray("[ BookPlate ]\r\nFirstLine=Quorbin\r\n") << QByteArray("BookPlate")
        << QByteArray("FirstLine") << fallback;
    QTest::newRow("section named with its blanks")
        << QByteArray("[ BookPlate ]\r\nFirstLine=Quorbin\r\n") << QByteArray(" BookPlate ")
        << QByteArray("FirstLine") << QByteArray("Quorbin");
    QTest::newRow("value containing =") << QByteArray("[S]\r\nk=a=b = c\r\n") << QByteArray("S")
                                        << QByteArray("k") << QByteArray("a=b = c");
    QTest::newRow("empty value is empty, not default")
        << QByteArray("[S]\r\nk=\r\n") << QByteArray("S") << QByteArray("k") << QByteArray("");
    QTest::newRow("blanks around key and value")
        << QByteArray("[S]\r\n  k \t=   two  words \t\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("two  words");
    QTest::newRow("control characters around line")
        << QByteArray("\x01[S]\x1F\r\n\x7Fk=v\x1A\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("v");
    QTest::newRow("bytes above 0x7F are not blanks")
        << QByteArray("[S]\r\nk=\xA0v\xA0\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("\xA0v\xA0");
    QTest::newRow("missing key") << QByteArray("[S]\r\nother=1\r\n") << QByteArray("S")
                                 << QByteArray("k") << fallback;
    QTest::newRow("missing section")
        << QByteArray("[T]\r\nk=1\r\n") << QByteArray("S") << QByteArray("k") << fallback;
    QTest::newRow("empty file") << QByteArray("") << QByteArray("S") << QByteArray("k") << fallback;
    QTest::newRow("comment is no key")
        << QByteArray("[S]\r\n;k=commented\r\n") << QByteArray("S") << QByteArray("k") << fallback;
    QTest::newRow("indented comment is no key") << QByteArray("[S]\r\n  ; k=commented\r\n")
                                                << QByteArray("S") << QByteArray("k") << fallback;
    QTest::newRow("key before first section is ignored")
        << QByteArray("k=early\r\n[S]\r\nx=1\r\n") << QByteArray("S") << QByteArray("k")
        << fallback;
    QTest::newRow("line without = is no key")
        << QByteArray("[S]\r\nk\r\n") << QByteArray("S") << QByteArray("k") << fallback;
    QTest::newRow("LF line ends") << QByteArray("[S]\nk=lf\n") << QByteArray("S") << QByteArray("k")
                                  << QByteArray("lf");
    QTest::newRow("CR line ends") << QByteArray("[S]\rk=cr\r") << QByteArray("S") << QByteArray("k")
                                  << QByteArray("cr");
    QTest::newRow("mixed line ends, none at the end")
        << QByteArray("[T]\rx=1\n\r\n[S]\r\nj=2\nk=mixed") << QByteArray("S") << QByteArray("k")
        << QByteArray("mixed");
    QTest::newRow("non-UTF-8 bytes")
        << QByteArray("[S]\r\nk=\xE9t\xE9 \x93q\x94 \xFF\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("\xE9t\xE9 \x93q\x94 \xFF");
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF[S]\r\nk=v\r\n")
                                           << QByteArray("S") << QByteArray("k") << QByteArray("v");
}

void IniFileTest::readText()
{
    QFETCH(QByteArray, fileText);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(settingsPath(dir), fileText));

    IniFile ini;
    QVERIFY2(ini.open(settingsPath(dir)), qPrintable(ini.errorString()));
    QCOMPARE(ini.readText(section, key, fallback), expected);
    QCOMPARE(readFile(settingsPath(dir)), fileText);
}

void IniFileTest::readInteger_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");

    const int width = 590; // the default passed to every read
    QTest::newRow("positive") << QByteArray("42") << 42;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("negative") << QByteArray("-7") << -7;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("minus zero") << QByteArray("-0") << 0;
    QTest::newRow("leading zeros") << QByteArray("000000000000812") << 812;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483648LL);
    QTest::newRow("one above largest") << QByteArray("2147483648") << width;
    QTest::newRow("one below smallest") << QByteArray("-2147483649") << width;
    QTest::newRow("far out of range") << QByteArray("99999999999999999999999") << width;
    QTest::newRow("blanks around") << QByteArray("  640\t") << 640;
    QTest::newRow("empty") << QByteArray("") << width;
    QTest::newRow("word") << QByteArray("wide") << width;
    QTest::newRow("decimal fraction") << QByteArray("590.5") << width;
    QTest::newRow("decimal comma") << QByteArray("590,5") << width;
    QTest::newRow("hexadecimal") << QByteArray("0x24E") << width;
    QTest::newRow("exponent") << QByteArray("5e2") << width;
    QTest::newRow("trailing letter") << QByteArray("12px") << width;
    QTest::newRow("blank inside") << QByteArray("1 2") << width;
    QTest::newRow("sign only") << QByteArray("-") << width;
    QTest::newRow("two signs") << QByteArray("+-5") << width;
    QTest::newRow("blank after sign") << QByteArray("- 5") << width;
    QTest::newRow("fullwidth digits") << QByteArray("\xEF\xBC\x91\xEF\xBC\x92") << width;
}

void IniFileTest::readInteger()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(settingsPath(dir), "[WindowPosnEtc]\r\nWidth=" + value + "\r\n"));

    IniFile ini;
    QVERIFY2(ini.open(settingsPath(dir)), qPrintable(ini.errorString()));
    QCOMPARE(ini.readInteger("WindowPosnEtc", "Width", 590), expected);
}

void IniFileTest::missingFileReadsDefaultsAndIsNotCreated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    IniFile ini;
    QVERIFY2(ini.open(settingsPath(dir)), qPrintable(ini.errorString()));
    QCOMPARE(ini.readInteger("WindowPosnEtc", "Left", 20), 20);
    QCOMPARE(ini.readInteger("WindowPosnEtc", "Height", -515), -515);
    QCOMPARE(ini.readText("BookPlate", "FirstLine", "From the library of Quorbin"),
             QByteArray("From the library of Quorbin"));
    QCOMPARE(entriesOf(dir.path()), QStringList());
}

void IniFileTest::update_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("empty file") << QByteArray("") << QByteArray("S") << QByteArray("k")
                                << QByteArray("v") << QByteArray("[S]\r\nk=v\r\n");
    QTest::newRow("in place, keeping the key's case")
        << QByteArray("[WindowPosnEtc]\r\nleft=5\r\nTop=7\r\n") << QByteArray("WindowPosnEtc")
        << QByteArray("Left") << QByteArray("9")
        << QByteArray("[WindowPosnEtc]\r\nleft=9\r\nTop=7\r\n");
    QTest::newRow("in place, keeping the section's case")
        << QByteArray("[WINDOWposnetc]\r\nLeft=5\r\n") << QByteArray("WindowPosnEtc")
        << QByteArray("Left") << QByteArray("9") << QByteArray("[WINDOWposnetc]\r\nLeft=9\r\n");
    QTest::newRow("new key at the end of its section")
        << QByteArray("[A]\r\nx=1\r\n;about A\r\n\r\n[B]\r\ny=2\r\n") << QByteArray("a")
        << QByteArray("z") << QByteArray("3")
        << QByteArray("[A]\r\nx=1\r\n;about A\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
    QTest::newRow("new section at the end")
        << QByteArray("[A]\r\nx=1\r\n") << QByteArray("B") << QByteArray("y") << QByteArray("2")
        << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    QTest::newRow("first of two keys updated")
        << QByteArray("[S]\r\nk=1\r\nK=2\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("3") << QByteArray("[S]\r\nk=3\r\nK=2\r\n");
    QTest::newRow("first of two sections updated")
        << QByteArray("[S]\r\na=1\r\n[s]\r\nk=2\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("3") << QByteArray("[S]\r\na=1\r\nk=3\r\n\r\n[s]\r\nk=2\r\n");
    QTest::newRow("blanks in brackets make another section")
        << QByteArray("[ BookPlate ]\r\nFirstLine=Old\r\n") << QByteArray("BookPlate")
        << QByteArray("FirstLine") << QByteArray("New")
        << QByteArray("[ BookPlate ]\r\nFirstLine=Old\r\n\r\n[BookPlate]\r\nFirstLine=New\r\n");
    QTest::newRow("unknown sections, keys and comments kept in order")
        << QByteArray("[Mine]\r\n; note\r\na=1\r\n[S]\r\nb=2\r\n;x\r\nk=old\r\nc=3\r\n[Z]\r\n")
        << QByteArray("S") << QByteArray("k") << QByteArray("new")
        << QByteArray(
               "[Mine]\r\n; note\r\na=1\r\n\r\n[S]\r\nb=2\r\n;x\r\nk=new\r\nc=3\r\n\r\n[Z]\r\n");
    QTest::newRow("comments before the first section come first")
        << QByteArray("; one\r\n\r\n;two\r\n\r\n[S]\r\nk=1\r\n") << QByteArray("S")
        << QByteArray("k") << QByteArray("2") << QByteArray("; one\r\n;two\r\n[S]\r\nk=2\r\n");
    QTest::newRow("comments only, then a new section")
        << QByteArray(";only\n") << QByteArray("S") << QByteArray("k") << QByteArray("v")
        << QByteArray(";only\r\n[S]\r\nk=v\r\n");
    QTest::newRow("other lines kept where they stood")
        << QByteArray("stray text\r\nx=before\r\n[S]\r\nno equals sign\r\n[broken\r\nk=1\r\n")
        << QByteArray("S") << QByteArray("k") << QByteArray("2")
        << QByteArray("stray text\r\nx=before\r\n[S]\r\nno equals sign\r\n[broken\r\nk=2\r\n");
    QTest::newRow("empty lines become one between sections, none after the last")
        << QByteArray("\r\n\r\n[A]\r\n\r\n\r\nx=1\r\n\r\n\r\n[B]\r\n\r\n\r\n") << QByteArray("B")
        << QByteArray("y") << QByteArray("2") << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    QTest::newRow("LF, CR and mixed ends become CR LF")
        << QByteArray("[A]\nx=1\r[B]\r\ny=2\n\r") << QByteArray("A") << QByteArray("x")
        << QByteArray("9") << QByteArray("[A]\r\nx=9\r\n\r\n[B]\r\ny=2\r\n");
    QTest::newRow("blanks and control characters stripped")
        << QByteArray(" \t[S] \x01\r\n  k \t= \x02v\x7F \r\n  ; c \r\n") << QByteArray("S")
        << QByteArray("j") << QByteArray("w") << QByteArray("[S]\r\nk=v\r\n; c\r\nj=w\r\n");
    QTest::newRow("value with = kept, and written")
        << QByteArray("[S]\r\nk=a=b\r\n") << QByteArray("S") << QByteArray("j") << QByteArray("=c=")
        << QByteArray("[S]\r\nk=a=b\r\nj==c=\r\n");
    QTest::newRow("empty value kept, and written")
        << QByteArray("[S]\r\nk=\r\n") << QByteArray("S") << QByteArray("j") << QByteArray("")
        << QByteArray("[S]\r\nk=\r\nj=\r\n");
    QTest::newRow("non-UTF-8 bytes kept, and written")
        << QByteArray("[S]\r\nk=\xE9t\xE9\r\n") << QByteArray("S") << QByteArray("j")
        << QByteArray("\xFF\xFE\x80") << QByteArray("[S]\r\nk=\xE9t\xE9\r\nj=\xFF\xFE\x80\r\n");
    QTest::newRow("byte-order mark's bytes on a later line stay off the start")
        << QByteArray("\r\n\xEF\xBB\xBF[S]\r\nk=1\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("2") << QByteArray("\r\n\xEF\xBB\xBF[S]\r\nk=1\r\n[S]\r\nk=2\r\n");
    QTest::newRow("byte-order mark kept")
        << QByteArray("\xEF\xBB\xBF[S]\nk=1\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("2") << QByteArray("\xEF\xBB\xBF[S]\r\nk=2\r\n");
    QTest::newRow("same value still normalises the file")
        << QByteArray("[S]\nk = 1\n") << QByteArray("S") << QByteArray("k") << QByteArray("1")
        << QByteArray("[S]\r\nk=1\r\n");
}

void IniFileTest::update()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    QVERIFY(writeFile(path, original));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeText(section, key, value), qPrintable(ini.errorString()));
    QCOMPARE(readFile(path), written);
    QCOMPARE(ini.readText(section, key, fallback), value);

    ini.release();
    IniFile reopened;
    QVERIFY2(reopened.open(path), qPrintable(reopened.errorString()));
    QCOMPARE(reopened.readText(section, key, fallback), value);
}

void IniFileTest::writeInteger_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("zero") << 0 << QByteArray("0");
    QTest::newRow("positive") << 590 << QByteArray("590");
    QTest::newRow("negative") << -20 << QByteArray("-20");
    QTest::newRow("largest") << 2147483647 << QByteArray("2147483647");
    QTest::newRow("smallest") << int(-2147483648LL) << QByteArray("-2147483648");
}

void IniFileTest::writeInteger()
{
    QFETCH(int, value);
    QFETCH(QByteArray, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    QVERIFY(writeFile(path, "[WindowPosnEtc]\r\nLeft=20\r\n"));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeInteger("WindowPosnEtc", "Left", value), qPrintable(ini.errorString()));
    QCOMPARE(readFile(path), "[WindowPosnEtc]\r\nLeft=" + written + "\r\n");

    ini.release();
    IniFile reopened;
    QVERIFY2(reopened.open(path), qPrintable(reopened.errorString()));
    QCOMPARE(reopened.readInteger("WindowPosnEtc", "Left", 20), value);
}

// A value goes back to the file with the bytes it was read with, whatever
// its encoding.
void IniFileTest::valueWrittenBackWithItsBytes_data()
{
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("Latin-1") << QByteArray("Biblioth\xE8que de Qu\xF6rbin");
    QTest::newRow("Windows-1252 quotes") << QByteArray("\x93Quorbin\x94 \x80 5");
    QTest::newRow("UTF-8") << QByteArray("Biblioth\xC3\xA8que \xE2\x80\x94 Qu\xC3\xB6rbin");
    QTest::newRow("invalid UTF-8") << QByteArray("\xFF\xFE\xC3(\xA0\xA1");
    QTest::newRow("no-break spaces at the ends") << QByteArray("\xA0Quorbin\xA0");
    QTest::newRow("NUL inside") << QByteArray("Quor\0bin", 8);
}

void IniFileTest::valueWrittenBackWithItsBytes()
{
    QFETCH(QByteArray, value);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    const QByteArray original = "[BookPlate]\r\nFirstLine=" + value + "\r\n";
    QVERIFY(writeFile(path, original));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    const QByteArray read = ini.readText("BookPlate", "FirstLine", fallback);
    QCOMPARE(read, value);
    QVERIFY2(ini.writeText("BookPlate", "FirstLine", read), qPrintable(ini.errorString()));
    QCOMPARE(readFile(path), original);
}

void IniFileTest::unreadableFile_data()
{
    QTest::addColumn<bool>("directory");

    QTest::newRow("directory in the file's place") << true;
    QTest::newRow("file without read permission") << false;
}

void IniFileTest::unreadableFile()
{
    QFETCH(bool, directory);
    if (!directory)
        RUN_AS_ORDINARY_USER(); // the superuser reads files whatever their permissions

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    const QByteArray original = "[WindowPosnEtc]\r\nLeft=33\r\n";
    if (directory) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("RV61ini.txt")));
        QVERIFY(writeFile(path + QStringLiteral("/inside.txt"), original));
    } else {
        QVERIFY(writeFile(path, original));
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }

    IniFile ini;
    QVERIFY(!ini.open(path));
    QVERIFY2(ini.errorString().contains(QDir::toNativeSeparators(path)),
             qPrintable(ini.errorString()));
    QCOMPARE(ini.readInteger("WindowPosnEtc", "Left", 20), 20);

    // The content could not be read, so it must not be replaced.
    QVERIFY(!ini.writeInteger("WindowPosnEtc", "Left", 44));
    QVERIFY2(ini.errorString().contains(QDir::toNativeSeparators(path)),
             qPrintable(ini.errorString()));
    QCOMPARE(QFileInfo(path).isDir(), directory);
    if (directory) {
        QCOMPARE(entriesOf(path), QStringList{QStringLiteral("inside.txt")});
    } else {
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(readFile(path), original);
    }
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("RV61ini.txt")});
}

void IniFileTest::failedWriteKeepsOldContent_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("reason");

    QTest::newRow("file without write permission")
        << Obstacle::ReadOnlyFile << QStringLiteral("read-only");
    QTest::newRow("directory put in the file's place")
        << Obstacle::DirectoryInFilesPlace << QStringLiteral("directory");
    QTest::newRow("folder removed")
        << Obstacle::MissingFolder << QStringLiteral("No such file or directory");
    // A failing write of the new content, on either way of rewriting.
    QTest::newRow("write fails beyond a size limit")
        << Obstacle::FileSizeLimit << QStringLiteral("File too large");
    QTest::newRow("write fails beyond a size limit, in a folder without write permission")
        << Obstacle::FileSizeLimitInLockedFolder << QStringLiteral("File too large");
    QTest::newRow("full disk") << Obstacle::FullDisk << QStringLiteral("No space left on device");
}

void IniFileTest::failedWriteKeepsOldContent()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, reason);

    if (obstacle == Obstacle::FileSizeLimitInLockedFolder)
        RUN_AS_ORDINARY_USER(); // the superuser writes into any folder
    const QString fullDiskFolder = qEnvironmentVariable(fullDiskVariable);
    if (obstacle == Obstacle::FullDisk && fullDiskFolder.isEmpty()) {
        if (!NobodyRun::asSuperuser())
            QSKIP("Mounting a small filesystem needs the superuser");
        bool refused = false;
        const QString failure = runCurrentRowOnSmallFilesystem(&refused);
        if (refused)
            QSKIP("This system refuses to mount a tmpfs inside a mount namespace");
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder =
        obstacle == Obstacle::FullDisk ? fullDiskFolder : dir.filePath(QStringLiteral("folder"));
    if (obstacle != Obstacle::FullDisk)
        QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/RV61ini.txt");
    const QByteArray original = "; mine\r\n[WindowPosnEtc]\r\nLeft=33\r\n";
    if (obstacle != Obstacle::DirectoryInFilesPlace)
        QVERIFY(writeFile(path, original));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));

    // Lets the temporary folder be removed whatever happens below.
    const auto restoreFolder = qScopeGuard([&folder] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    });

    // The obstacle arises after the file was read, as another program or the
    // user may bring it about while the window is open.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    switch (obstacle) {
    case Obstacle::ReadOnlyFile:
        QVERIFY(QFile::setPermissions(path, readOnly));
        break;
    case Obstacle::DirectoryInFilesPlace:
        QVERIFY(QDir().mkdir(path));
        break;
    case Obstacle::MissingFolder:
        QVERIFY(QDir(folder).removeRecursively());
        break;
    case Obstacle::FileSizeLimitInLockedFolder:
        QVERIFY(QFile::setPermissions(folder, readOnly | QFileDevice::ExeOwner));
        break;
    case Obstacle::FileSizeLimit:
        break;
    case Obstacle::FullDisk:
        QVERIFY(fillFilesystem(folder));
        break;
    }
    const QStringList entriesBefore = entriesOf(folder);
    const QFileDevice::Permissions permissionsBefore = QFile::permissions(path);

    {
        std::optional<FileSizeLimit> limit;
        if (obstacle == Obstacle::FileSizeLimit ||
            obstacle == Obstacle::FileSizeLimitInLockedFolder)
            QVERIFY(limit.emplace().isSet());
        QVERIFY(!ini.writeInteger("WindowPosnEtc", "Left", 44));
    }
    QVERIFY2(ini.errorString().contains(QDir::toNativeSeparators(path)),
             qPrintable(ini.errorString()));
    QVERIFY2(ini.errorString().contains(reason), qPrintable(ini.errorString()));

    QCOMPARE(entriesOf(folder), entriesBefore);
    QCOMPARE(QFile::permissions(path), permissionsBefore);
    if (obstacle == Obstacle::DirectoryInFilesPlace)
        QVERIFY(QFileInfo(path).isDir());
    else if (obstacle != Obstacle::MissingFolder)
        QCOMPARE(readFile(path), original);
    // The in-memory copy keeps what the file holds.
    QCOMPARE(ini.readInteger("WindowPosnEtc", "Left", 20),
             obstacle == Obstacle::DirectoryInFilesPlace ? 20 : 33);
}

// How the file stands when it is rewritten.
enum class Standing {
    WritableFileInLockedFolder,
    SecondName,
    OtherOwnerAndGroup,
};
Q_DECLARE_METATYPE(Standing)

// Whoever could read or write the file before still can, under every name it
// has, and the file is rewritten even where no new file can be made beside it.
void IniFileTest::rewriteKeepsNamesOwnerAndAccess_data()
{
    QTest::addColumn<Standing>("standing");

    QTest::newRow("writable file in a folder without write permission")
        << Standing::WritableFileInLockedFolder;
    QTest::newRow("file with a second name") << Standing::SecondName;
    QTest::newRow("file of another owner and group, mode 0640") << Standing::OtherOwnerAndGroup;
}

void IniFileTest::rewriteKeepsNamesOwnerAndAccess()
{
    QFETCH(Standing, standing);

    if (standing == Standing::WritableFileInLockedFolder)
        RUN_AS_ORDINARY_USER(); // the superuser writes into any folder
    if (standing == Standing::OtherOwnerAndGroup && !NobodyRun::asSuperuser())
        QSKIP("Only the superuser can give a file to another user");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/RV61ini.txt");
    const QByteArray encodedPath = QFile::encodeName(path);
    QVERIFY(writeFile(path, "[WindowPosnEtc]\r\nLeft=33\r\n"));
    const QString secondName = dir.filePath(QStringLiteral("second name"));

    const auto restoreFolder = qScopeGuard([&folder] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    });
    switch (standing) {
    case Standing::WritableFileInLockedFolder:
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        break;
    case Standing::SecondName:
        QCOMPARE(::link(encodedPath.constData(), QFile::encodeName(secondName).constData()), 0);
        break;
    case Standing::OtherOwnerAndGroup:
        QCOMPARE(chown(encodedPath.constData(), 4321, 8765), 0);
        QCOMPARE(chmod(encodedPath.constData(), 0640), 0);
        break;
    }
    struct stat before;
    QCOMPARE(stat(encodedPath.constData(), &before), 0);
    const QStringList entriesBefore = entriesOf(folder);

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeText("WindowPosnEtc", "Left", "a longer value than before"),
             qPrintable(ini.errorString()));

    const QByteArray expected = "[WindowPosnEtc]\r\nLeft=a longer value than before\r\n";
    QCOMPARE(readFile(path), expected);
    if (standing == Standing::SecondName)
        QCOMPARE(readFile(secondName), expected);
    struct stat after;
    QCOMPARE(stat(encodedPath.constData(), &after), 0);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(entriesOf(folder), entriesBefore);
}

void IniFileTest::displayText_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ASCII") << QByteArray("Quorbin") << QStringLiteral("Quorbin");
    QTest::newRow("UTF-8") << QByteArray("Zo\xc3\xab \xe2\x82\xac")
                           << QStringLiteral("Zo\u00eb \u20ac");
    QTest::newRow("Latin-1") << QByteArray("Biblioth\xe8que de Zo\xeb")
                             << QStringLiteral("Biblioth\u00e8que de Zo\u00eb");
    QTest::newRow("Windows-1252 punctuation")
        << QByteArray("\x80\x85\x91\x92\x93\x94\x96\x97\x99")
        << QStringLiteral("\u20ac\u2026\u2018\u2019\u201c\u201d\u2013\u2014\u2122");
    QTest::newRow("valid UTF-8 before a stray byte")
        << QByteArray("\xc3\xa9t\xe9") << QStringLiteral("\u00c3\u00a9t\u00e9");
    QTest::newRow("cut UTF-8 sequence at the end")
        << QByteArray("Zo\xc3") << QStringLiteral("Zo\u00c3");
    QTest::newRow("byte-order mark's bytes kept")
        << QByteArray("\xef\xbb\xbfZo") << QStringLiteral("\ufeffZo");
}

void IniFileTest::displayText()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    QCOMPARE(IniFile::displayText(value), shown);
}

// A write the file could not give back as written would change what it reads as.
void IniFileTest::unreadableWriteRefused_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("LF in value") << QByteArray("S") << QByteArray("k") << QByteArray("a\nb");
    QTest::newRow("CR in value") << QByteArray("S") << QByteArray("k") << QByteArray("a\r");
    QTest::newRow("CR LF in key") << QByteArray("S") << QByteArray("k\r\n[T]") << QByteArray("v");
    QTest::newRow("LF in section") << QByteArray("S]\n[T") << QByteArray("k") << QByteArray("v");
    QTest::newRow("blank before value") << QByteArray("S") << QByteArray("k") << QByteArray(" v");
    QTest::newRow("tab after value") << QByteArray("S") << QByteArray("k") << QByteArray("v\t");
    QTest::newRow("blank after key") << QByteArray("S") << QByteArray("k ") << QByteArray("v");
    QTest::newRow("= in key") << QByteArray("S") << QByteArray("a=b") << QByteArray("v");
    QTest::newRow("key reads as comment") << QByteArray("S") << QByteArray(";k") << QByteArray("v");
    QTest::newRow("line reads as header") << QByteArray("S") << QByteArray("[T") << QByteArray("]");
}

void IniFileTest::unreadableWriteRefused()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    const QByteArray original = "[S]\nk=old\n";
    QVERIFY(writeFile(path, original));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY(!ini.writeText(section, key, value));
    QVERIFY2(ini.errorString().contains(QDir::toNativeSeparators(path)),
             qPrintable(ini.errorString()));
    QCOMPARE(readFile(path), original);
    QCOMPARE(ini.readText("S", "k", fallback), QByteArray("old"));
}

void IniFileTest::permissionsKept_data()
{
    QTest::addColumn<int>("mode");

    QTest::newRow("0600") << 0600;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0666") << 0666;
    QTest::newRow("0200, write only") << 0200;
}

void IniFileTest::permissionsKept()
{
    QFETCH(int, mode);

    // Qt's permission flags for owner, group and others use one hex digit
    // each where the mode uses one octal digit (the third digit is the user's).
    const auto permissions = QFileDevice::Permissions::fromInt(((mode >> 6 & 7) << 12) |
                                                               ((mode >> 3 & 7) << 4) | (mode & 7));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    QVERIFY(writeFile(path, "[S]\r\nk=1\r\n"));
    QVERIFY(QFile::setPermissions(path, permissions));

    IniFile ini;
    if (!ini.open(path))
        QSKIP("This user cannot read a write-only file");
    QVERIFY2(ini.writeText("S", "k", "2"), qPrintable(ini.errorString()));

    const QFileDevice::Permissions bySet =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(path) & bySet, permissions);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(readFile(path), QByteArray("[S]\r\nk=2\r\n"));
}

// A reader that still has the old file open keeps seeing all of it: the
// new content went to a new file that took the old one's name, so no one
// ever sees a half-written file.
void IniFileTest::rewriteReplacesFileWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsPath(dir);
    const QByteArray original = "[S]\r\nk=1\r\n";
    QVERIFY(writeFile(path, original));

    QFile earlierReader(path);
    QVERIFY(earlierReader.open(QIODevice::ReadOnly));

    IniFile ini;
    QVERIFY2(ini.open(path), qPrintable(ini.errorString()));
    QVERIFY2(ini.writeText("S", "k", "a longer value than before"), qPrintable(ini.errorString()));

    QCOMPARE(earlierReader.readAll(), original);
    QCOMPARE(readFile(path), QByteArray("[S]\r\nk=a longer value than before\r\n"));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("RV61ini.txt")});
}

QTEST_GUILESS_MAIN(IniFileTest)
#include "tst_inifile.moc"
