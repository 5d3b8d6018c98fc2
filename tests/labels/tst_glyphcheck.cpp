/*
 * Checks which titles PlateFitter takes and which it refuses because no font with outlines has one
 * of their characters. main() builds a temporary folder with links to two fonts and a fonts.conf,
 * points fontconfig at it, and only then starts the application. initTestCase() proves that Qt
 * sees just those two fonts, on which the expected refusals rest. titles() then fits a three-line
 * plate for each title and compares the refusal and the line it blames.
 */
#include "labels/platefitter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// What counts as drawable, under a fontconfig of the test's own made before
// Qt starts: DejaVu Sans, with outlines, and Noto Color Emoji, with colour
// bitmaps only, which a PDF embeds and draws as nothing.
class GlyphCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void titles_data();
    void titles();
};

namespace {

const char outlineFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char colourFont[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// The fonts linked into a folder of the test's own, which a fonts.conf
// there names as the only one; its cache lives there too.
bool makeFontconfig(const QTemporaryDir &folder)
{
    const QDir dir(folder.path());
    if (!dir.mkdir(QStringLiteral("fonts")))
        return false;
    for (const char *font : {outlineFont, colourFont}) {
        const QString path = QString::fromLatin1(font);
        // The link is made even where the font is missing, since a symbolic link may point at
        // nothing; initTestCase() reports that case with the package to install.
        if (!QFile::link(path, dir.filePath(QStringLiteral("fonts/") + QFileInfo(path).fileName())))
            return false;
    }
    QFile conf(dir.filePath(QStringLiteral("fonts.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>%1/fonts</dir>
  <cachedir>%1/cache</cachedir>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
</fontconfig>
)")
                             .arg(folder.path());
    // flush() is part of the result because write() may only fill the file's buffer, and a full
    // disk would then show up too late to be reported.
    return conf.write(text.toUtf8()) > 0 && conf.flush();
}

} // namespace

void GlyphCheckTest::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QString::fromLatin1(outlineFont)),
             "DejaVu Sans is not installed (Debian package fonts-dejavu-core)");
    QVERIFY2(QFileInfo::exists(QString::fromLatin1(colourFont)),
             "Noto Color Emoji is not installed (Debian package fonts-noto-color-emoji)");
    // The two fonts, and the generic names Qt lists beside them.
    QStringList families = QFontDatabase::families();
    families.removeIf([](const QString &family) {
        return family == u"Sans Serif" || family == u"Serif" || family == u"Monospace";
    });
    // Any further family means that fontconfig read other folders, and a character expected to be
    // refused could then be drawn from one of them.
    QCOMPARE(families, (QStringList{"DejaVu Sans", "Noto Color Emoji"}));
    QCOMPARE(QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family(),
             QStringLiteral("DejaVu Sans"));
}

void GlyphCheckTest::titles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("refusal"); // empty when drawn

    QTest::newRow("letters") << "Emma" << QString();
    QTest::newRow("an emoji the outline font has")
        << QString::fromUtf8("Emma \U0001F600") << QString();
    QTest::newRow("blanks and invisible characters need no ink")
        << QString::fromUtf8("Emma\u00A0\u200B\u2060Woodhouse") << QString();
    QTest::newRow("an emoji only the colour font has")
        << QString::fromUtf8("Emma \U0001F98A")
        << "holds a character that only a colour font has, which prints as nothing (U+1F98A)";
    // Three emoji held together by joiners: the refusal names the first of them, U+1F468, not the
    // whole sequence.
    QTest::newRow("an emoji sequence only the colour font has")
        << QString::fromUtf8("Emma \U0001F468\u200D\U0001F469\u200D\U0001F467")
        << "holds a character that only a colour font has, which prints as nothing (U+1F468)";
    QTest::newRow("a character no font has")
        << QString::fromUtf8("Emma \u0905")
        << "holds a character no installed font can draw (U+0905)";
}

void GlyphCheckTest::titles()
{
    QFETCH(QString, title);
    QFETCH(QString, refusal);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    device.setResolution(1200);
    PlateFitter fitter(&device, QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const PlateFitter::Plate plate =
        fitter.fit({QStringLiteral("Ex libris"), QStringLiteral("ID: Tf-12929a"), title},
                   fitter.deviceSize(QSizeF(66, 33)));
    QCOMPARE(plate.refusal, refusal);
    // The title is the third line passed in, index 2; -1 means that no line is refused.
    QCOMPARE(plate.refusedLine, refusal.isEmpty() ? -1 : 2);
}

int main(int argc, char *argv[])
{
    // Declared before the application, so it is destroyed after it: the folder, with the fonts and
    // the cache, is removed only once Qt is done with them.
    const QTemporaryDir folder;
    if (!folder.isValid() || !makeFontconfig(folder)) {
        std::fprintf(stderr, "cannot make the test's fontconfig\n");
        return 1;
    }
    qputenv("FONTCONFIG_FILE", QFile::encodeName(folder.filePath(QStringLiteral("fonts.conf"))));
    QGuiApplication application(argc, argv);
    GlyphCheckTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_glyphcheck.moc"
