/*
 * Runs the real program on a small range of catalogue rows, then checks its PDF with outside tools
 * instead of looking inside the program. A typical test passes its arguments to runPlates, checks
 * the exit status and the summary in the result's error text, and compares the words, page sizes
 * or decoded codes with the IDs that catalogueIds reads straight from the CSV. Where labels have
 * to be located, labelsOf computes their rectangles from the sheet description in that same
 * summary. Everything works in one temporary folder that initTestCase prepares first, and each
 * test writes PDFs under names of its own, which its data rows share.
 */
#include "tests/rv61plates/platesrun.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Turned plates and spine labels, made by the real rv61-plates on the sheets
// of the installed label database (glabels-data) and read back from its PDFs
// with pdftotext -bbox, pdfinfo and zbarimg.
class PlatesTurnTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the other slots, and skips them if it fails. Each
    // slot ending in _data fills the table whose rows its namesake then runs through one by one.
    void initTestCase();
    void turned_data();
    void turned();
    void autoTurn_data();
    void autoTurn();
    void uprightSheetsUnchanged_data();
    void uprightSheetsUnchanged();
    void spine_data();
    void spine();
    void codes_data();
    void codes();
    void spineRefused_data();
    void spineRefused();
    void listsRollLabels();

private:
    PlatesResult runPlates(const QStringList &arguments);

    // Shared by all tests and deleted with the object, so files one data row leaves behind are
    // still there for the next. Tests that could mistake an old file for a new one remove it
    // first.
    QTemporaryDir m_folder;
    QString m_program;
};

namespace {

// The macro has to be a string literal, as it is joined to the file name at compile time.
const QString catalogueCsv = QStringLiteral(RV61_CATALOGUES "/catalogue.csv");
// A point is 1/72 inch and an inch 25.4 mm, so a label 38.1 mm wide is 108 pt wide.
constexpr double pointsPerMillimetre = 72 / 25.4;

// The IDs of the committed catalogue, by row from 1 at index 0 (the
// header's empty).
QStringList catalogueIds()
{
    QFile file(catalogueCsv);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList ids;
    // Matches an ID only as a whole field between two commas: two word characters, a dash, six
    // more.
    static const QRegularExpression id(QStringLiteral(",(\\w\\w-\\w{6}),"));
    // A line without a match still adds an empty string, because captured(1) is then empty. That
    // keeps index and row in step: row 2, the first plate of most runs, is at index 1, which is
    // why the tests look up plate + 1.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n'))
        ids += id.match(line).captured(1);
    return ids;
}

// Each page's size in pt, as pdfinfo gives it.
QList<QSizeF> pageSizesOf(const QString &pdf)
{
    QProcess process;
    // Given a page range, pdfinfo prints a numbered size line for each page; without one it prints
    // a single size. A last page beyond the end of the document does no harm.
    process.start(QStringLiteral("pdfinfo"), {"-f", "1", "-l", "1000", pdf});
    if (!process.waitForFinished(120000))
        return {};
    QList<QSizeF> sizes;
    static const QRegularExpression size(
        QStringLiteral(R"(Page +\d+ size: +([\d.]+) x ([\d.]+) pts)"));
    // Only the numbered lines match, so the list holds one size for each page, in page order. If
    // pdfinfo does not finish, the empty list makes the caller's count check fail.
    for (auto it = size.globalMatch(QString::fromUtf8(process.readAllStandardOutput()));
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        sizes += QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
    }
    return sizes;
}

// The labels of a sheet in pt, across then down, from the summary's
// description of it: "5x13:38.1x21.1984mm:paper=a4:margin=4.699,10.9008:
// pitch=40.6012,21.1984".
QList<QRectF> labelsOf(const QString &summary)
{
    // The groups are columns, rows, width, height, left and top margin, then pitch across and
    // down. The paper name is matched but not captured.
    static const QRegularExpression sheet(QStringLiteral(
        R"((\d+)x(\d+):([\d.]+)x([\d.]+)mm:paper=[^:]+:margin=([\d.]+),([\d.]+):pitch=([\d.]+),([\d.]+))"));
    const QRegularExpressionMatch match = sheet.match(summary);
    if (!match.hasMatch())
        return {};
    // Only the measurements go through this conversion; the column and row counts are read as
    // plain integers below.
    const auto number = [&](int n) { return match.captured(n).toDouble() * pointsPerMillimetre; };
    QList<QRectF> labels;
    // Rows are the outer loop, so a label's index counts across first, the order in which the
    // tests expect the plates. In the example above, the label at index 1 starts at 4.699 +
    // 40.6012 mm, about 128.4 pt from the left, and index 5 is the first of the second row.
    for (int row = 0; row < match.captured(2).toInt(); ++row) {
        for (int column = 0; column < match.captured(1).toInt(); ++column)
            labels += QRectF(number(5) + column * number(7), number(6) + row * number(8), number(3),
                             number(4));
    }
    return labels;
}

bool inside(const QRectF &outer, const QRectF &inner)
{
    // The hundredth of a point allows for rounding in the summary's millimetres and in the boxes
    // read from the PDF; a word touching the edge would otherwise fail at random.
    return outer.adjusted(-0.01, -0.01, 0.01, 0.01).contains(inner);
}

QString withoutDash(QString id)
{
    // The parameter is a copy, so removing the dash in place leaves the caller's ID as it was.
    return id.remove(u'-');
}

} // namespace

void PlatesTurnTest::initTestCase()
{
    // Without a valid folder the paths below would mean nothing, so this is checked before any is
    // built.
    QVERIFY(m_folder.isValid());
    m_program = m_folder.filePath(QStringLiteral("rv61-plates"));
    QVERIFY(QFile::copy(QStringLiteral(RV61_PLATES_PROGRAM), m_program));
    QVERIFY(QFile::setPermissions(m_program, QFile::ReadOwner | QFile::ExeOwner));
    // The sheets are the installed database's; no template of this
    // machine's user is read.
    qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    // Child processes inherit these variables unless given others, so they have to be set before
    // the first run of the program.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
    qputenv("HOME", QFile::encodeName(m_folder.path()));
    QVERIFY2(QFile::exists(
                 QStringLiteral("/usr/share/libglabels-3.0/templates/brother-other-templates.xml")),
             "the label database, package glabels-data, is needed");
}

PlatesResult PlatesTurnTest::runPlates(const QStringList &arguments)
{
    // Relies on initTestCase having set m_program. Nothing is checked here: a failed run comes
    // back as a status and text for the caller to compare.
    return runInFolder(m_folder.path(), m_program, arguments);
}

void PlatesTurnTest::turned_data()
{
    QTest::addColumn<QStringList>("turn");
    QTest::addColumn<bool>("down");

    QTest::newRow("--turn alone reads down") << QStringList{"--turn"} << true;
    QTest::newRow("--turn down") << QStringList{"--turn", "down"} << true;
    QTest::newRow("--turn up") << QStringList{"--turn", "up"} << false;
    QTest::newRow("auto, the default, turns down where needed") << QStringList{} << true;
}

// On a 29x90 mm roll label each page is the label, every line of the plate
// runs along it, inside it, and the owner line stands at the label's right
// edge reading down, or at its left reading up.
void PlatesTurnTest::turned()
{
    QFETCH(QStringList, turn);
    QFETCH(bool, down);
    const QString pdf = m_folder.filePath(QStringLiteral("turned.pdf"));
    const PlatesResult result =
        runPlates(QStringList{"--rows", "2-6", "--labels", "Brother DK-1201"} + turn +
                  QStringList{"--pdf", pdf, catalogueCsv});
    QVERIFY2(result.status == 0, qPrintable(result.error));
    QVERIFY2(result.error.contains(down ? QStringLiteral("turned to read down")
                                        : QStringLiteral("turned to read up")),
             qPrintable(result.error));
    // Rows 2 to 6 are five plates, and with one label a page that makes five pages. 29 by 90 mm is
    // about 82.2 by 255.1 pt, given here in whole points.
    const QList<QSizeF> pages = pageSizesOf(pdf);
    QCOMPARE(pages.size(), 5);
    for (const QSizeF &page : pages)
        QCOMPARE(page, QSizeF(82, 255));
    const QList<Word> words = wordsOf(pdf);
    const QStringList ids = catalogueIds();
    for (int page = 0; page < 5; ++page) {
        // Word pages count from 0, so page 0 holds row 2, whose ID is at index 1.
        QList<Word> onPage;
        std::copy_if(words.cbegin(), words.cend(), std::back_inserter(onPage),
                     [&](const Word &word) { return word.page == page; });
        QVERIFY(onPage.size() >= 4);
        for (const Word &word : std::as_const(onPage)) {
            // A short word ("of") is about as wide as it is tall.
            QVERIFY2(word.text.size() < 4 || word.box.height() > word.box.width(),
                     qPrintable(word.text));
            QVERIFY2(inside(QRectF(0, 0, 82, 255), word.box), qPrintable(word.text));
        }
        // "From the library of Quorbin": its words follow one another along
        // the label, in the reading direction.
        const Word &from = onPage.at(0);
        const Word &the = onPage.at(1);
        QCOMPARE(from.text, QStringLiteral("From"));
        QCOMPARE(down, the.box.top() > from.box.top());
        // The word may carry a prefix in front of the ID, so only its end is compared.
        const auto id = std::find_if(onPage.cbegin(), onPage.cend(), [&](const Word &word) {
            return word.text.endsWith(ids.at(page + 1));
        });
        QVERIFY(id != onPage.cend());
        // Reading down, the first line stands nearest the right edge.
        QCOMPARE(down, from.box.center().x() > id->box.center().x());
    }
}

void PlatesTurnTest::autoTurn_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("turned");
    QTest::addColumn<QString>("said");

    QTest::newRow("a tall label too narrow for the plate")
        << QStringList{"--labels", "Brother DK-1201"} << 0 << true
        << "(--turn auto: they do not fit upright)";
    QTest::newRow("a wide label stays upright")
        << QStringList{"--labels", "Avery L7160"} << 0 << false << "plates: 5 on 1 sheet(s)";
    QTest::newRow("--turn no on the tall label refuses the plates")
        << QStringList{"--labels", "Brother DK-1201", "--turn", "no"} << 1 << false
        << "every plate refused: the default owner line is too long";
    QTest::newRow("--turn up on a wide label is what was asked")
        << QStringList{"--labels", "Avery L7160", "--turn", "up"} << 0 << true
        << "turned to read up";
    // The option's word may be left out, so one it does not know is expected to be taken as a file
    // name and to be named in the message.
    QTest::newRow("a wrong word after --turn is a catalogue")
        << QStringList{"--labels", "Brother DK-1201", "--turn", "sideways"} << 2 << false
        << "sideways";
}

// Auto turns only where the plate does not fit upright, and the summary
// says what was chosen.
void PlatesTurnTest::autoTurn()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(bool, turned);
    QFETCH(QString, said);
    const QString pdf = m_folder.filePath(QStringLiteral("auto.pdf"));
    const PlatesResult result = runPlates(QStringList{"--rows", "2-6"} + arguments +
                                          QStringList{"--pdf", pdf, catalogueCsv});
    QCOMPARE(result.status, status);
    QVERIFY2(result.error.contains(said), qPrintable(result.error));
    // Checked for refused runs too: a run that fails must not claim to have turned anything.
    QCOMPARE(result.error.contains(QStringLiteral("turned to read")), turned);
    // A refused run is not read back, as auto.pdf is shared by the rows and may still hold an
    // earlier row's plates.
    if (status != 0)
        return;
    const QList<Word> words = wordsOf(pdf);
    QVERIFY(!words.isEmpty());
    for (const Word &word : words) {
        if (word.text.size() >= 4)
            QVERIFY2((word.box.height() > word.box.width()) == turned, qPrintable(word.text));
    }
}

void PlatesTurnTest::uprightSheetsUnchanged_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("the default sheet") << QStringList{};
    QTest::newRow("QR codes") << QStringList{"--code", "qr"};
    QTest::newRow("Code 128 on L7651") << QStringList{"--code", "code128", "--labels", "L7160"};
}

// Where nothing needs turning, auto draws exactly what --turn no draws.
void PlatesTurnTest::uprightSheetsUnchanged()
{
    QFETCH(QStringList, arguments);
    QByteArrayList documents;
    for (const QString &turn : {QStringLiteral("auto"), QStringLiteral("no")}) {
        const QString pdf = m_folder.filePath(QStringLiteral("upright-%1.pdf").arg(turn));
        const PlatesResult result = runPlates(QStringList{"--rows", "2-30", "--turn", turn} +
                                              arguments + QStringList{"--pdf", pdf, catalogueCsv});
        QVERIFY2(result.status == 0, qPrintable(result.error));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The creation date is the one part that differs from run to run.
        static const QRegularExpression date(QStringLiteral("/CreationDate \\([^)]*\\)"));
        // Latin-1 maps each byte to one character and back, so the binary PDF survives the trip
        // through QString unchanged apart from the removed date.
        documents += QString::fromLatin1(file.readAll()).remove(date).toLatin1();
    }
    // Two empty or truncated files would also be equal, so the size is checked first.
    QVERIFY(documents.at(0).size() > 1000);
    QVERIFY(documents.at(0) == documents.at(1));
}

void PlatesTurnTest::spine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("lines"); // of each label; 0 for any
    QTest::addColumn<bool>("turned");

    QTest::newRow("Avery L7651, 38.1x21.2 mm: one line with the dash")
        << QStringList{"--labels", "Avery L7651"} << 1 << false;
    QTest::newRow("a narrow spine sheet, turned as it must be")
        << QStringList{"--labels", "Avery 5931-Spine"} << 1 << true;
    QTest::newRow("a tall roll label: stacked")
        << QStringList{"--labels", "Brother DK-1201"} << 0 << false;
    QTest::newRow("the tall roll label turned: one line")
        << QStringList{"--labels", "Brother DK-1201", "--turn"} << 1 << true;
    // A sheet can be described directly instead of named: two labels across and two down, each 40
    // by 42 mm, in the form labelsOf reads.
    QTest::newRow("a tall label with its QR code under the ID: two lines")
        << QStringList{"--labels", "2x2:40x42mm", "--code", "qr"} << 2 << false;
    QTest::newRow("Avery L7651 with a QR code")
        << QStringList{"--labels", "Avery L7651", "--code", "qr"} << 0 << false;
}

// Each label's lines, joined, give its ID once and in order, with its dash
// when on one line; each line lies inside its label.
void PlatesTurnTest::spine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, lines);
    QFETCH(bool, turned);
    const QString pdf = m_folder.filePath(QStringLiteral("spine.pdf"));
    const PlatesResult result = runPlates(QStringList{"--spine", "--rows", "2-12"} + arguments +
                                          QStringList{"--pdf", pdf, catalogueCsv});
    QVERIFY2(result.status == 0, qPrintable(result.error));
    QVERIFY2(
        result.error.contains(QStringLiteral("owner line and prefix: left out of spine labels")),
        qPrintable(result.error));
    QVERIFY(!result.error.contains(QStringLiteral("From the library")));
    const QList<QRectF> labels = labelsOf(result.error);
    QVERIFY(!labels.isEmpty());
    const QStringList ids = catalogueIds();
    // One list of words for each of the 11 plates of rows 2 to 12.
    QList<QStringList> found(11);
    for (const Word &word : wordsOf(pdf)) {
        // The centre decides which label a word belongs to; the stricter check below then catches
        // a word that sticks out over its edge.
        const auto label = std::find_if(labels.cbegin(), labels.cend(), [&](const QRectF &rect) {
            return rect.contains(word.box.center());
        });
        QVERIFY2(label != labels.cend(), qPrintable(word.text));
        QVERIFY2(inside(*label, word.box), qPrintable(word.text));
        // Pieces of a stacked ID shorter than five characters can be about as wide as tall, so
        // their shape says nothing about direction.
        if (word.text.size() >= 5)
            QCOMPARE(word.box.height() > word.box.width(), turned);
        // Plates fill a sheet before starting the next. With four labels a sheet, a word in the
        // second label of page 2 belongs to plate 2 * 4 + 1 = 9.
        const qsizetype plate = word.page * labels.size() + (label - labels.cbegin());
        QVERIFY(plate < found.size());
        found[plate] += word.text;
    }
    for (int plate = 0; plate < 11; ++plate) {
        const QString id = ids.at(plate + 1);
        const QStringList &words = found.at(plate);
        QVERIFY2(lines == 0 || words.size() == lines, qPrintable(words.join(u'|')));
        // An ID on one line reads like Tf-12929b, while the same ID stacked joins to Tf12929b. A
        // label with no words joins to an empty string and fails here.
        if (words.size() == 1)
            QCOMPARE(words.first(), id);
        else
            QCOMPARE(words.join(QString()), withoutDash(id));
    }
}

void PlatesTurnTest::codes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("symbology"); // as zbarimg names it

    QTest::newRow("spine labels: beside the ID on Avery L7651")
        << QStringList{"--spine", "--code", "qr", "--labels", "Avery L7651"} << "QR-Code";
    QTest::newRow("spine labels: under the stacked ID on a tall roll label")
        << QStringList{"--spine", "--code", "qr", "--labels", "Brother DK-1201"} << "QR-Code";
    QTest::newRow("bookplates turned by auto: the QR code turns with them")
        << QStringList{"--code", "qr", "--labels", "Brother DK-1201"} << "QR-Code";
    QTest::newRow("bookplates turned up: the Code 128 turns with them")
        << QStringList{"--code", "code128", "--turn", "up", "--labels", "Brother DK-1201"}
        << "CODE-128";
}

// Each label cut out of the page at 300 dpi decodes to its own ID.
void PlatesTurnTest::codes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, symbology);
    const QString pdf = m_folder.filePath(QStringLiteral("codes.pdf"));
    const PlatesResult result = runPlates(QStringList{"--rows", "2-4"} + arguments +
                                          QStringList{"--pdf", pdf, catalogueCsv});
    QVERIFY2(result.status == 0, qPrintable(result.error));
    const QList<QRectF> labels = labelsOf(result.error);
    QVERIFY(!labels.isEmpty());
    const QString pages = m_folder.filePath(QStringLiteral("codes"));
    // Pages left by the previous data row would otherwise be listed among this row's images and
    // shift or replace them.
    for (const QString &old : QDir(m_folder.path()).entryList({"codes-*.png"}, QDir::Files))
        QVERIFY(QFile::remove(m_folder.filePath(old)));
    QCOMPARE(
        QProcess::execute(QStringLiteral("pdftoppm"), {"-r", "300", "-png", "-gray", pdf, pages}),
        0);
    const QStringList ids = catalogueIds();
    // Sorted by name, the images are in page order, so the page number can serve as the index.
    const QStringList images =
        QDir(m_folder.path()).entryList({"codes-*.png"}, QDir::Files, QDir::Name);
    QVERIFY(!images.isEmpty());
    for (int plate = 0; plate < 3; ++plate) {
        // With one label a page, plate 2 is on page 2; on a sheet of 65 all three plates are on
        // page 0.
        const int page = plate / int(labels.size());
        const QImage image(m_folder.filePath(images.at(page)));
        const double pixels = 300.0 / 72;
        const QRectF label = labels.at(plate % labels.size());
        const QString cut = m_folder.filePath(QStringLiteral("label.png"));
        // Cutting out the label ties the code to its place: a code on the wrong label, or cut by
        // the label's edge, does not give the expected ID. At 300 dpi a point is 300/72 pixels, so
        // 108 pt become 450.
        QVERIFY(
            image.copy(QRectF(label.topLeft() * pixels, label.size() * pixels).toRect()).save(cut));
        QProcess zbar;
        // zbarimg prints the symbology, a colon and the content; -q leaves out its closing
        // statistics.
        zbar.start(QStringLiteral("zbarimg"), {"-q", cut});
        QVERIFY(zbar.waitForFinished(120000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(),
                 symbology + u':' + ids.at(plate + 1));
    }
}

void PlatesTurnTest::spineRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");

    QTest::newRow("a QR code that leaves the ID no room")
        << QStringList{"--labels", "Avery 5931-Spine", "--code", "qr", "--all"} << 2
        << "does not fit";
    QTest::newRow("a bad ID stops the run as for any plate")
        << QStringList{"--labels", "Avery L7651", "--all"} << 1
        << "Tf-12929b: bad: the check character should be U, not T";
}

void PlatesTurnTest::spineRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, said);
    const QString pdf = m_folder.filePath(QStringLiteral("refused.pdf"));
    // Both data rows use this name, and the last check has to speak of this run alone. The result
    // is ignored because the file usually does not exist yet.
    QFile::remove(pdf);
    const PlatesResult result =
        runPlates(QStringList{"--spine"} + arguments + QStringList{"--pdf", pdf, catalogueCsv});
    QCOMPARE(result.status, status);
    QVERIFY2(result.error.contains(said), qPrintable(result.error));
    QVERIFY(!QFile::exists(pdf));
}

// The labels of rolls, one a page of their own size, and no sheet of
// standard paper, not even one of a single label.
void PlatesTurnTest::listsRollLabels()
{
    QProcess process;
    process.start(m_program, {"--list-labels", "roll"});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() > 10);
    QVERIFY(lines.first().startsWith(QStringLiteral("BRAND")));
    // Compares the whole second column, so a part number inside a longer one does not count.
    // value() gives an empty string for a line with fewer columns, where at() would not be
    // allowed.
    const auto listed = [&](const QString &part) {
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
            return line.split(u' ', Qt::SkipEmptyParts).value(1) == part;
        });
    };
    QVERIFY(listed(QStringLiteral("DK-1201")));
    QVERIFY(listed(QStringLiteral("11352"))); // DYMO's
    QVERIFY(!listed(QStringLiteral("L7160")));
    QVERIFY(!listed(QStringLiteral("8165")));     // one label, the size of Letter
    QVERIFY(!listed(QStringLiteral("6521029x"))); // one label, the size of A4
    // After the header, each line must show one label to the page, followed by its width and
    // height.
    for (const QString &line : lines.mid(1))
        QVERIFY2(line.contains(QRegularExpression(QStringLiteral(" 1 +[\\d.]+ x [\\d.]+ "))),
                 qPrintable(line));
}

// No display is needed: QImage works without a QGuiApplication. The moc output is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(PlatesTurnTest)
#include "tst_platesturn.moc"
