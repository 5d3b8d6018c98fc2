#include "settings/inifile.h"
#include "settings/programsettings.h"
#include "settings/settingskeys.h"
#include "tests/support/settingsfiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The file a first close of an unmoved window with default settings writes,
// as the program has always written it: its bytes do not change.
const QByteArray nineLines = "[WindowPosnEtc]\r\n"
                             "Left=20\r\n"
                             "Top=20\r\n"
                             "Width=590\r\n"
                             "Height=515\r\n"
                             "\r\n"
                             "[BookPlate]\r\n"
                             "FirstLine=From the library of Quorbin\r\n"
                             "PrefixSecondLine=Catalog ID: LMV318-\r\n";

ProgramSettings settings(qint32 left, qint32 top, qint32 width, qint32 height,
                         const QByteArray &firstLine, const QByteArray &prefix)
{
    ProgramSettings made;
    made.left = left;
    made.top = top;
    made.width = width;
    made.height = height;
    made.firstLine = firstLine;
    made.prefixSecondLine = prefix;
    return made;
}

// Every value, as the file would hold it.
QByteArray describe(const ProgramSettings &s)
{
    return settingsFileText(s);
}

// What a close of these settings writes onto a new file; empty on failure.
QByteArray writtenOntoNewFile(const ProgramSettings &written)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RV61ini.txt"));
    IniFile file;
    if (!file.open(path) || !written.writeTo(file))
        return {};
    return readFile(path);
}

// The settings file example of a man page source: the first example block
// after the line "The file is INI text:", its roff escapes undone, each line
// ending in CR LF as the program writes them. Empty when there is none.
QByteArray manPageSettingsExample(const QString &manPageSource)
{
    QFile file(manPageSource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    const qsizetype intro = lines.indexOf("The file is INI text:");
    const qsizetype begin = intro < 0 ? -1 : lines.indexOf(".EX", intro);
    const qsizetype end = begin < 0 ? -1 : lines.indexOf(".EE", begin);
    if (end < 0)
        return {};
    QByteArray example;
    for (qsizetype i = begin + 1; i < end; ++i) {
        QByteArray line = lines[i];
        line.replace("\\-", "-").replace("\\&", "").replace("\\e", "\\");
        example += line + "\r\n";
    }
    return example;
}

} // namespace

// Lets addColumn and QFETCH carry ProgramSettings, since test data columns are stored by
// meta-type.
Q_DECLARE_METATYPE(ProgramSettings)

class ProgramSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void readFrom_data();
    void readFrom();
    void sizeThatMakesAWindow_data();
    void sizeThatMakesAWindow();
    void firstCloseTextWritesTheNineLines_data();
    void firstCloseTextWritesTheNineLines();
    void valuesReadBackAsWritten();
    void firstCloseIsTheNineLines();
    void manPageExampleIsTheFirstClose();
    void tableNamesEachKeyOnce();
    void fuzzDictionaryHoldsEveryName();
    void failedWriteStopsTheRest_data();
    void failedWriteStopsTheRest();
};

void ProgramSettingsTest::readFrom_data()
{
    QTest::addColumn<QByteArray>("fileText");
    QTest::addColumn<ProgramSettings>("expected");

    const ProgramSettings defaults;
    QTest::newRow("empty file") << QByteArray() << defaults;
    QTest::newRow("file of a first close") << firstCloseText << defaults;
    QTest::newRow("every key other than its default")
        << settingsFileText(settingsOtherThanDefaults()) << settingsOtherThanDefaults();
    QTest::newRow("every key set")
        << QByteArray("[WindowPosnEtc]\r\nLeft=-7\r\nTop=130\r\nWidth=800\r\nHeight=600\r\n"
                      "[BookPlate]\r\nFirstLine=Ex libris Zo\xeb\r\nPrefixSecondLine=Shelf \r\n")
        << settings(-7, 130, 800, 600, "Ex libris Zo\xeb", "Shelf");
    QTest::newRow("names in other letter case")
        << QByteArray("[windowposnetc]\nLEFT=5\n[BOOKPLATE]\nfirstline=Mine\n")
        << settings(5, 20, 590, 515, "Mine", defaults.prefixSecondLine);
    QTest::newRow("integers that are no numbers")
        << QByteArray("[WindowPosnEtc]\nLeft=\nTop=0x10\nWidth=wide\nHeight=515.5\n") << defaults;
    QTest::newRow("empty texts stay empty")
        << QByteArray("[BookPlate]\nFirstLine=\nPrefixSecondLine=\n")
        << settings(20, 20, 590, 515, "", "");
    QTest::newRow("section with blanks in its brackets")
        << QByteArray("[ BookPlate ]\nFirstLine=Other\n") << defaults;
    QTest::newRow("keys of the wrong section")
        << QByteArray("[BookPlate]\nLeft=99\n[WindowPosnEtc]\nFirstLine=Other\n") << defaults;
}

void ProgramSettingsTest::readFrom()
{
    QFETCH(QByteArray, fileText);
    QFETCH(ProgramSettings, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RV61ini.txt"));
    QVERIFY(writeFile(path, fileText));
    IniFile file;
    QVERIFY2(file.open(path), qPrintable(file.errorString()));
    const ProgramSettings read = ProgramSettings::readFrom(file);
    QCOMPARE(describe(read), describe(expected));
    // Exercises the equality operator too, which the comparison of descriptions doesn't touch.
    QVERIFY(read == expected);
}

void ProgramSettingsTest::sizeThatMakesAWindow_data()
{
    QTest::addColumn<ProgramSettings>("stored");
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<ProgramSettings>("used");

    // Width and height are judged separately, each kept from 1 up to and including the desktop's
    // extent. Outside that range the single value becomes its default: 1281 by 1024 turns into 590
    // by 1024. Position and texts pass through unchanged.
    const QSize desktop(1280, 1024);
    const ProgramSettings mine = settings(-40, -3, 1, 1, "Mine", "ID ");
    QTest::newRow("smallest window kept") << mine << desktop << mine;
    const ProgramSettings whole = settings(0, 0, 1280, 1024, "A", "B");
    QTest::newRow("the whole desktop kept") << whole << desktop << whole;
    QTest::newRow("zero width") << settings(5, 6, 0, 300, "A", "B") << desktop
                                << settings(5, 6, 590, 300, "A", "B");
    QTest::newRow("negative height")
        << settings(5, 6, 300, -3, "A", "B") << desktop << settings(5, 6, 300, 515, "A", "B");
    // The smallest 32-bit integer is spelled as a subtraction because 2147483648 itself doesn't
    // fit an int.
    QTest::newRow("both, off-screen place kept")
        << settings(-5000, 9000, -2147483647 - 1, 0, "A", "B") << desktop
        << settings(-5000, 9000, 590, 515, "A", "B");
    QTest::newRow("a pixel wider than the desktop")
        << settings(5, 6, 1281, 1024, "A", "B") << desktop << settings(5, 6, 590, 1024, "A", "B");
    QTest::newRow("a pixel taller than the desktop")
        << settings(5, 6, 1280, 1025, "A", "B") << desktop << settings(5, 6, 1280, 515, "A", "B");
    QTest::newRow("largest integers") << settings(5, 6, 2147483647, 2147483647, "A", "B") << desktop
                                      << settings(5, 6, 590, 515, "A", "B");
    // The limit is the desktop size passed in, not a fixed one: 2500 fits within 2560, though it
    // would be replaced on the 1280 desktop above.
    QTest::newRow("two screens side by side")
        << settings(5, 6, 2500, 1000, "A", "B") << QSize(2560, 1024)
        << settings(5, 6, 2500, 1000, "A", "B");
}

void ProgramSettingsTest::sizeThatMakesAWindow()
{
    QFETCH(ProgramSettings, stored);
    QFETCH(QSize, desktop);
    QFETCH(ProgramSettings, used);
    QCOMPARE(describe(stored.withSizeThatMakesAWindow(desktop)), describe(used));
}

// The close writes the four window values first, then the two texts, each
// write rewriting the file, whether or not there was a file before.
void ProgramSettingsTest::firstCloseTextWritesTheNineLines_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("original");

    QTest::newRow("no file") << false << QByteArray();
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("file of an earlier close") << true << firstCloseText;
}

void ProgramSettingsTest::firstCloseTextWritesTheNineLines()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, original);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RV61ini.txt"));
    if (fileExists)
        QVERIFY(writeFile(path, original));

    // Opening has to succeed in the row without a file as well; the settings read are then the
    // defaults.
    IniFile atStart;
    QVERIFY(atStart.open(path));
    const ProgramSettings read = ProgramSettings::readFrom(atStart);
    atStart.release();
    IniFile atClose;
    QVERIFY(atClose.open(path));
    QVERIFY2(read.writeTo(atClose), qPrintable(atClose.errorString()));

    // All three rows must end in the same bytes, so writing over an earlier close's file adds no
    // duplicate keys or sections.
    QCOMPARE(readFile(path), firstCloseText);
    // Beside it only the lock file that every close takes.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral(".RV61ini.txt.lock"), QStringLiteral("RV61ini.txt")}));
}

void ProgramSettingsTest::valuesReadBackAsWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RV61ini.txt"));
    // Uses both ends of the integer range, a non-ASCII byte and a text ending in an equals sign,
    // which must not be taken for another separator.
    const ProgramSettings written =
        settings(-2147483647 - 1, 2147483647, 1, 2, "Biblioth\xe8que", "ID=");
    IniFile file;
    QVERIFY(file.open(path));
    QVERIFY2(written.writeTo(file), qPrintable(file.errorString()));

    file.release();
    IniFile reopened;
    QVERIFY(reopened.open(path));
    QCOMPARE(describe(ProgramSettings::readFrom(reopened)), describe(written));
}

// The table gives the file its bytes, and they stay those a close has always
// written: a key renamed, moved or given another default changes them.
void ProgramSettingsTest::firstCloseIsTheNineLines()
{
    QCOMPARE(writtenOntoNewFile(ProgramSettings()), nineLines);
    QCOMPARE(firstCloseText, nineLines);
}

// RV61(1) shows the file a first close writes: it must be that file.
void ProgramSettingsTest::manPageExampleIsTheFirstClose()
{
    const QByteArray example = manPageSettingsExample(QStringLiteral(RV61_MAN_PAGE_SOURCE));
    QVERIFY2(!example.isEmpty(), "RV61(1) has no example of the settings file");
    QCOMPARE(example, writtenOntoNewFile(ProgramSettings()));
}

// Names match without regard to ASCII case, so two rows that differ only in
// case would be one key in the file.
void ProgramSettingsTest::tableNamesEachKeyOnce()
{
    QSet<QByteArray> seen;
    for (const SettingsKey &key : settingsKeys) {
        const QByteArray name =
            QByteArray(key.section).toLower() + ']' + QByteArray(key.name).toLower();
        QVERIFY2(!seen.contains(name), name.constData());
        seen.insert(name);
    }
}

// The fuzz target's dictionary gives the fuzzer the program's own names, so
// that it reaches the keys a close writes.
void ProgramSettingsTest::fuzzDictionaryHoldsEveryName()
{
    QFile file(QStringLiteral(RV61_FUZZ_DICTIONARY));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QList<QByteArray> entries = file.readAll().split('\n');
    for (const SettingsKey &key : settingsKeys) {
        for (const QByteArray &entry :
             {"\"[" + QByteArray(key.section) + "]\"", '"' + QByteArray(key.name) + "=\""}) {
            QVERIFY2(entries.contains(entry), entry.constData());
        }
    }
}

// A write that fails ends the close's writing: the writes after it are not
// made, and what was written before it stays.
void ProgramSettingsTest::failedWriteStopsTheRest_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray original = "[BookPlate]\r\nFirstLine=Kept\r\n";
    QTest::newRow("read-only file, nothing written") << true << QByteArray("New") << original;
    // Left, Top, Width and Height are written first, which appends their section after a blank
    // line. The text with a line break is then refused, so FirstLine keeps its old value and no
    // PrefixSecondLine appears.
    QTest::newRow("owner line with a line break, prefix not written")
        << false << QByteArray("two\nlines")
        << QByteArray("[BookPlate]\r\nFirstLine=Kept\r\n\r\n[WindowPosnEtc]\r\nLeft=20\r\n"
                      "Top=20\r\nWidth=590\r\nHeight=515\r\n");
}

void ProgramSettingsTest::failedWriteStopsTheRest()
{
    QFETCH(bool, readOnly);
    QFETCH(QByteArray, firstLine);
    QFETCH(QByteArray, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RV61ini.txt"));
    QVERIFY(writeFile(path, "[BookPlate]\r\nFirstLine=Kept\r\n"));
    if (readOnly)
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));

    // A read-only file still opens; the failure shows only once writeTo() tries to write.
    IniFile file;
    QVERIFY(file.open(path));
    ProgramSettings written;
    written.firstLine = firstLine;
    QVERIFY(!written.writeTo(file));
    // The error text has to name the file concerned.
    QVERIFY(file.errorString().contains(path));
    QCOMPARE(readFile(path), expected);
}

// No GUI application is needed, as QSize belongs to Qt Core.
QTEST_GUILESS_MAIN(ProgramSettingsTest)
#include "tst_programsettings.moc"
