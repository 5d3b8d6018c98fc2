/*
 * Tests the way from the name or description of a label sheet to the plates placed on it.
 * LabelSheet and LabelDatabase turn text and template files into label rectangles in mm;
 * LabelGeometry divides one label between text and code; PlateFitter chooses sizes and line
 * breaks; SheetWriter and ClippedLabels are asked where plates land and what a printer's margins
 * cut off. Fitting is measured on a QPdfWriter at 1200 dpi that writes into memory, with the
 * system's general font, so those results depend on the fonts installed. Two tests need an
 * installed label database and are skipped without it.
 */
#include "labels/clippedlabels.h"
#include "labels/labeldatabase.h"
#include "labels/labelgeometry.h"
#include "labels/labelsheet.h"
#include "labels/platefitter.h"
#include "labels/sheetwriter.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <sys/stat.h>

// Label sheets and what is drawn on them: the built-in sheets and their
// grammar, fitting, the places of text and code, and the clip check.
class LabelsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls a slot whose name ends in _data first and then runs the slot of the plain name
    // once for each row it added. A failed QVERIFY or QCOMPARE returns from the slot, so the
    // checks after it are not made for that row, and cleanup must not depend on reaching the end.
    void builtInSheets_data();
    void builtInSheets();
    void labelGrammar_data();
    void labelGrammar();
    void paperNames_data();
    void paperNames();
    void fitting_data();
    void fitting();
    void largestSizeThatFits_data();
    void largestSizeThatFits();
    void shaping_data();
    void shaping();
    void ligatures();
    void longTitlesRefusedAtOnce_data();
    void longTitlesRefusedAtOnce();
    void codeGeometry_data();
    void codeGeometry();
    void placement_data();
    void placement();
    void clippedLabels_data();
    void clippedLabels();
    void databaseTemplates_data();
    void databaseTemplates();
    void databaseRefusals_data();
    void databaseRefusals();
    void databaseFolders();
    void userTemplates_data();
    void userTemplates();
    void userFoldersBounded();
    void installedDatabase_data();
    void installedDatabase();
    void roundedSheets_data();
    void roundedSheets();
};

void LabelsTest::builtInSheets_data()
{
    QTest::addColumn<LabelSheet>("sheet");
    // Rows are made from the table itself, so a sheet added to it is tested under its code without
    // a change here.
    for (const KnownSheet &known : LabelSheet::builtIn())
        QTest::newRow(qPrintable(known.sheet.code)) << known.sheet;
}

// Every label inside the paper and clear of every other; the sizes within
// the range the table promises.
void LabelsTest::builtInSheets()
{
    QFETCH(LabelSheet, sheet);
    const QRectF paper(QPointF(), sheet.paperSize());
    QCOMPARE(sheet.layouts.size(), 1);
    QVERIFY(sheet.layouts.first().columns >= 2 && sheet.layouts.first().columns <= 4);
    QVERIFY(sheet.height >= 25 && sheet.height <= 68);
    QList<QRectF> labels;
    for (int i = 0; i < sheet.labelsPerSheet(); ++i) {
        const QRectF label = sheet.labelRect(i);
        // Labels may reach exactly to the edge of the paper, and their places are sums of doubles,
        // so the paper is widened by 0.01 mm on each side; contains() alone would fail on a
        // rounding error.
        QVERIFY2(paper.adjusted(-0.01, -0.01, 0.01, 0.01).contains(label),
                 qPrintable(QStringLiteral("label %1").arg(i + 1)));
        for (const QRectF &other : std::as_const(labels)) {
            // Only a shared area at least 0.01 mm both wide and high is an overlap. Neighbours
            // that touch, or overlap by a rounding error, share a strip that is long one way and
            // next to nothing the other, and pass.
            const QRectF overlap = label.intersected(other);
            QVERIFY2(overlap.width() < 0.01 || overlap.height() < 0.01,
                     qPrintable(QStringLiteral("label %1 overlaps another").arg(i + 1)));
        }
        labels += label;
    }
    QString error;
    QVERIFY(sheet.isSound(error));
    // The numbers --list-labels shows read back as the same sheet.
    LabelSheet numbers = sheet;
    // The code is taken out of a copy so that the description has to stand on its numbers. The
    // blanks in it go as well, since it is read back as one piece of text.
    numbers.code.clear();
    const std::optional<LabelSheet> again =
        LabelSheet::parse(numbers.description().replace(QStringLiteral(" "), QString()), error);
    QVERIFY2(again, qPrintable(error));
    QCOMPARE(again->labelsPerSheet(), sheet.labelsPerSheet());
    // The right edge of the last label adds up the left margin, the pitches between the columns
    // and the width of a label, so a wrong number among them moves it.
    QVERIFY(std::abs(again->labelRect(sheet.labelsPerSheet() - 1).right() -
                     sheet.labelRect(sheet.labelsPerSheet() - 1).right()) < 0.01);
}

void LabelsTest::labelGrammar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRectF>("firstLabel"); // empty when refused
    QTest::addColumn<QRectF>("lastLabel");
    QTest::addColumn<int>("paper");
    QTest::addColumn<QString>("error"); // empty when taken

    const double in = 25.4;
    // Three columns and seven rows: the last label starts two pitches of 66 mm and six of 38.1 mm
    // from the first, at 139.2 and 243.7 mm.
    QTest::newRow("a code of the table, any case")
        << "l7160" << QRectF(7.2, 15.1, 63.5, 38.1)
        << QRectF(7.2 + 2 * 66, 15.1 + 6 * 38.1, 63.5, 38.1) << int(QPageSize::A4) << QString();
    // What the labels leave of the paper is halved: (210 - 2 x 100) / 2 is 5 mm across and (297 -
    // 2 x 50) / 2 is 98.5 mm down. With no pitch given, the labels stand edge to edge.
    QTest::newRow("centred without a margin")
        << "2x2:100x50mm" << QRectF(5, 98.5, 100, 50) << QRectF(105, 148.5, 100, 50)
        << int(QPageSize::A4) << QString();
    // Counts are columns first, so there are two steps down: 12.5 + 2 x 45 is 102.5 mm. The comma
    // parts the two numbers, and the point marks decimals.
    QTest::newRow("margin and pitch on Letter")
        << "2x3:90x40mm:paper=letter:margin=10,12.5:pitch=100,45" << QRectF(10, 12.5, 90, 40)
        << QRectF(110, 102.5, 90, 40) << int(QPageSize::Letter) << QString();
    QTest::newRow("keywords in any case")
        << "2X2:100X50MM:PAPER=A4:Margin=5,98.5" << QRectF(5, 98.5, 100, 50)
        << QRectF(105, 148.5, 100, 50) << int(QPageSize::A4) << QString();
    // The unit after the size holds for the margin and pitch too: 0.15625 + 4.1875 is 4.34375 in,
    // and 0.5 + 4 x 2 is 8.5 in.
    QTest::newRow("inches, margin and pitch too")
        << "2x5:4x2in:paper=letter:margin=.15625,0.5:pitch=4.1875,2"
        << QRectF(0.15625 * in, 0.5 * in, 4 * in, 2 * in)
        << QRectF(4.34375 * in, 8.5 * in, 4 * in, 2 * in) << int(QPageSize::Letter) << QString();
    // Three labels of 80 mm are 240 mm, 30 more than A4 is wide; centred, they reach 15 mm past it
    // on each side, and the message gives one side.
    QTest::newRow("past the paper")
        << "3x8:80x37mm" << QRectF() << QRectF() << 0 << "the labels reach 15 mm past the A4 paper";
    QTest::newRow("overlapping") << "2x2:50x30mm:pitch=40,30" << QRectF() << QRectF() << 0
                                 << "the labels overlap by 10 mm: a pitch is smaller than a label";
    // Across, 1 + 3 x 70 is 211 mm, 1 past the paper; down, 1 + 8 x 37 is exactly 297 mm, which is
    // allowed.
    QTest::newRow("a margin pushing labels off") << "3x8:70x37mm:margin=1,1" << QRectF() << QRectF()
                                                 << 0 << "the labels reach 1 mm past the A4 paper";
    QTest::newRow("no labels") << "0x8:70x37mm" << QRectF() << QRectF() << 0
                               << "'0x8': from 1 to 100 labels across and down";
    // 60000 x 60000 is 3600000000, more than a 32-bit int holds. The labels are so small that they
    // would fit the paper, so the count has to be refused for itself, and the message names it
    // ahead of the size.
    QTest::newRow("counts that would overflow")
        << "60000x60000:0.001x0.001mm" << QRectF() << QRectF() << 0
        << "'60000x60000': from 1 to 100 labels across and down";
    QTest::newRow("counts far past an int")
        << "99999999999x2:70x37mm" << QRectF() << QRectF() << 0
        << "'99999999999x2': from 1 to 100 labels across and down";
    // 40 labels each way pass the limit of 100, and their 40 mm fit the paper; only the least size
    // of 5 mm refuses them.
    QTest::newRow("labels too small to hold a plate")
        << "40x40:1x1mm" << QRectF() << QRectF() << 0
        << "'1x1mm': a label is at least 5 mm each way";
    QTest::newRow("no counts") << "x8:70x37mm" << QRectF() << QRectF() << 0
                               << "'x8': COLSxROWS expected, as 3x8";
    QTest::newRow("no size") << "3x8" << QRectF() << QRectF() << 0
                             << "'3x8': the size of a label is missing, as 3x8:70x37mm";
    QTest::newRow("no unit") << "3x8:70x37" << QRectF() << QRectF() << 0
                             << "'70x37': WIDTHxHEIGHT in mm or in expected, as 70x37mm or 4x2in";
    QTest::newRow("a decimal comma in the size")
        << "3x7:63,5x38,1mm" << QRectF() << QRectF() << 0
        << "'63,5x38,1mm': a decimal comma; write the decimals after a point, as 63.5x38.1mm";
    // Four numbers where two belong are taken for two with decimal commas, and the message pairs
    // them up again: 7,2 and 15,1 become 7.2 and 15.1.
    QTest::newRow("a decimal comma in the margin")
        << "3x7:63.5x38.1mm:margin=7,2,15,1" << QRectF() << QRectF() << 0
        << "'margin=7,2,15,1': a decimal comma; write the decimals after a point, as "
           "margin=7.2,15.1";
    QTest::newRow("an unknown part") << "2x2:50x30mm:colour=red" << QRectF() << QRectF() << 0
                                     << "'colour=red': paper=, margin= or pitch= expected";
    QTest::newRow("another paper") << "2x2:50x30mm:paper=a3" << QRectF() << QRectF() << 0
                                   << "'paper=a3': a4 or letter expected";
    QTest::newRow("a margin of one number")
        << "2x2:50x30mm:margin=5" << QRectF() << QRectF() << 0
        << "'margin=5': two numbers expected, as margin=7.2,15.1";
}

void LabelsTest::labelGrammar()
{
    QFETCH(QString, text);
    QFETCH(QRectF, firstLabel);
    QFETCH(QRectF, lastLabel);
    QFETCH(int, paper);
    QFETCH(QString, error);
    QString found;
    const std::optional<LabelSheet> sheet = LabelSheet::parse(text, found);
    // The message is compared before the result, so that a failure shows what the parser said. On
    // success it has to stay empty.
    QCOMPARE(found, error);
    QCOMPARE(bool(sheet), error.isEmpty());
    if (!sheet)
        return;
    QCOMPARE(int(sheet->paper.id()), paper);
    const auto near = [](const QRectF &a, const QRectF &b) {
        return std::abs(a.left() - b.left()) < 0.01 && std::abs(a.top() - b.top()) < 0.01 &&
               std::abs(a.width() - b.width()) < 0.01 && std::abs(a.height() - b.height()) < 0.01;
    };
    // The first label fixes the margin and the size; the last adds the pitch times the counts less
    // one, both ways.
    QVERIFY(near(sheet->labelRect(0), firstLabel));
    QVERIFY(near(sheet->labelRect(sheet->labelsPerSheet() - 1), lastLabel));
}

void LabelsTest::paperNames_data()
{
    QTest::addColumn<QPageSize>("paper");
    QTest::addColumn<QString>("name");

    QTest::newRow("A4") << QPageSize(QPageSize::A4) << "A4";
    // FuzzyMatch gives a size in millimetres the id of a standard paper it lies close to, so
    // 250x353 mm becomes B4 without being asked for by id.
    QTest::newRow("ISO B4") << QPageSize(QSizeF(250, 353), QPageSize::Millimeter, QString(),
                                         QPageSize::FuzzyMatch)
                            << "B4";
    QTest::newRow("Letter") << QPageSize(QPageSize::Letter) << "US Letter";
    QTest::newRow("Legal") << QPageSize(QPageSize::Legal) << "US Legal";
    // No standard paper is close enough to 100x150 mm, so the name is made of the numbers.
    QTest::newRow("a size of its own")
        << QPageSize(QSizeF(100, 150), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch)
        << "100x150 mm";
}

// Papers as people write them, not as Qt keys them ("ISOB4").
void LabelsTest::paperNames()
{
    QFETCH(QPageSize, paper);
    QFETCH(QString, name);
    LabelSheet sheet;
    sheet.paper = paper;
    QCOMPARE(sheet.paperName(), name);
}

namespace {

// How many hyphens the lines of a broken title add to it: each line is the
// title's text that follows, the blanks at a break dropped, with a hyphen
// only where a word was broken. Nothing, with why set, when a line is not,
// or a break lies inside a grapheme cluster.
std::optional<int> hyphensAdded(const QString &title, const QStringList &lines, QString &why)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, title);
    qsizetype at = 0;
    int added = 0;
    for (const QString &line : lines) {
        // Blanks are skipped before each line and not after it, so those at a break are dropped,
        // while blanks inside a line still have to match.
        while (at < title.size() && title.at(at).isSpace())
            ++at;
        // Checked after the blanks, at the first character of the line: with e and U+0301 as one
        // cluster, position 1 is no boundary, and a line starting there is refused.
        clusters.setPosition(at);
        if (!clusters.isAtBoundary()) {
            why = QStringLiteral("a line starts inside a grapheme cluster: %1").arg(line);
            return std::nullopt;
        }
        // The plain match is tried first so that a hyphen the title has itself is not counted as
        // added: Schleswig-Holstein- is the title's own text. Only when that fails may a final
        // hyphen be extra; a line Donau- then moves the position by 5, not 6.
        if (QStringView(title).mid(at).startsWith(line)) {
            at += line.size();
        } else if (line.endsWith(u'-') && QStringView(title).mid(at).startsWith(line.chopped(1))) {
            at += line.size() - 1;
            ++added;
        } else {
            why = QStringLiteral("'%1' is not the title's text at %2").arg(line).arg(at);
            return std::nullopt;
        }
    }
    // Text left after the last line means that the fitter dropped some of the title; blanks at its
    // end do not count as text.
    if (!QStringView(title).mid(at).trimmed().isEmpty()) {
        why = QStringLiteral("the title's text from %1 is lost").arg(at);
        return std::nullopt;
    }
    return added;
}

} // namespace

void LabelsTest::fitting_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QSizeF>("label");        // mm
    QTest::addColumn<int>("titleLines");      // 0 when refused
    // A lower bound and not the size itself, which shifts with the font in use.
    QTest::addColumn<double>("titleAtLeast"); // pt
    QTest::addColumn<QString>("refusal");     // a part of it
    QTest::addColumn<int>("refusedLine");
    QTest::addColumn<bool>("hyphenated"); // a word broken inside, with a hyphen added

    const QString owner = QStringLiteral("From the library of Quorbin");
    const QString second = QStringLiteral("Catalog ID: LMV318-Tf-12929a");
    const QString longest = QStringLiteral("The Man Without Qualities: A Sort of Introduction "
                                           "and Pseudoreality Prevails, Into the Millennium");
    const QSizeF usual(70, 37);
    // The number of title lines and the least size together show the order of choices in the rows
    // that follow: one line down to 9 pt, two down to 7 pt, three down to 6 pt, and then refusal.
    QTest::newRow("a short title at the largest size")
        << QStringList{owner, second, "Emma"} << usual << 1 << 12.0 << QString() << -1 << false;
    QTest::newRow("a long title shrinks on one line down to 9 pt")
        << QStringList{owner, second, "The Life and Opinions of Tristram Shandy"} << usual << 1
        << 9.0 << QString() << -1 << false;
    QTest::newRow("below 9 pt it breaks onto two lines first")
        << QStringList{owner, second, "The Life and Opinions of Tristram Shandy, Gentleman"}
        << usual << 2 << 7.0 << QString() << -1 << false;
    QTest::newRow("two lines down to 7 pt")
        << QStringList{owner, second, longest} << usual << 2 << 7.0 << QString() << -1 << false;
    QTest::newRow("below 7 pt onto three")
        << QStringList{owner, second,
                       longest + QStringLiteral(", with the Posthumous Papers and Drafts")}
        << usual << 3 << 6.0 << QString() << -1 << false;
    // 14 mm leave no height for a second title line, so the title that takes two lines on the
    // usual label may shrink past 9 pt here.
    QTest::newRow("a label too low to break keeps one line")
        << QStringList{owner, second, "The Life and Opinions of Tristram Shandy, Gentleman"}
        << QSizeF(70, 14) << 1 << 6.0 << QString() << -1 << false;
    QTest::newRow("a title too long for three lines is refused")
        << QStringList{owner, second, QString(400, u'W')} << usual << 0 << 0.0
        << QStringLiteral("is too long for this label at 6 pt, even on 3 lines") << 2 << false;
    QTest::newRow("a very long owner line is refused")
        << QStringList{owner.repeated(6), second, "Emma"} << usual << 0 << 0.0
        << QStringLiteral("is too long for this label at 6 pt") << 0 << false;
    // No single line is to blame when the height is short, so the refused line is -1 although
    // there is a refusal.
    QTest::newRow("a small sheet is refused for its height")
        << QStringList{owner, second, "Emma"} << QSizeF(40, 8) << 0 << 0.0
        << QStringLiteral("the 3 lines are taller than the label even at 6 pt") << -1 << false;
    QTest::newRow("one word on a low label: three lines too tall, not too long")
        << QStringList{"Ex libris", "ID: Tf-12929a", "Emma"} << QSizeF(25, 10) << 0 << 0.0
        << QStringLiteral("the 3 lines are taller than the label even at 6 pt: they need") << -1
        << false;
    // Broken at blanks it would be three short lines at 12 pt.
    QTest::newRow("a long compound word stays whole, smaller")
        << QStringList{owner, second, "Rechtsschutzversicherungsgesellschaften"} << QSizeF(60, 30)
        << 1 << 7.5 << QString() << -1 << false;
    // Breaks after the title's own hyphens or slashes add nothing, so hyphenated is false although
    // a line may end in a hyphen.
    QTest::newRow("hyphens and slashes are where a title breaks")
        << QStringList{owner, second,
                       "Schleswig-Holstein-Sonderausgabe/Nordfriesland-Dithmarschen-"
                       "Ostholstein"}
        << usual << 2 << 7.0 << QString() << -1 << false;
    QTest::newRow("a word too long for a line at 6 pt is broken with a hyphen")
        << QStringList{owner, second,
                       "Donaudampfschifffahrtselektrizitaetenhauptbetriebswerkbauunterbeamten"
                       "gesellschaft"}
        << usual << 2 << 6.0 << QString() << -1 << true;
    // U+1D400 lies outside the 16-bit range and takes two UTF-16 units, so 60 of them are 120
    // units. A break at an odd position would part a pair and leave two halves that are no
    // character.
    QTest::newRow("letters of two UTF-16 units are never split")
        << QStringList{owner, second, QString::fromUcs4(U"\U0001D400").repeated(60)} << usual << 3
        << 7.0 << QString() << -1 << true;
    // Each e is followed by U+0301, which is drawn on it: 70 letters in 140 units. hyphensAdded()
    // fails if a line starts with the bare accent.
    QTest::newRow("accents stay on their letters")
        << QStringList{owner, second, QStringLiteral("e\u0301").repeated(70)} << usual << 2 << 6.0
        << QString() << -1 << true;
    // The lines are compared in the order the text is stored, not the order it is seen in, so
    // right-to-left text needs no case of its own in hyphensAdded().
    QTest::newRow("a right-to-left title keeps its words in order")
        << QStringList{owner, second,
                       QStringLiteral("\u0623\u0644\u0641 \u0644\u064A\u0644\u0629 "
                                      "\u0648\u0644\u064A\u0644\u0629 ")
                           .repeated(4)
                           .trimmed()}
        << usual << 2 << 7.0 << QString() << -1 << false;
    // U+10FFFD is a code point for private use, which installed fonts are not expected to have.
    QTest::newRow("a character no font draws is refused")
        << QStringList{owner, second, QStringLiteral("Emma \U0010FFFD")} << usual << 0 << 0.0
        << QStringLiteral("no installed font") << 2 << false;
}

// Every line drawn fits the label's room at 6 pt or more, and the lines
// together fit its height; the title's lines take one size, and only the
// blanks where it broke are lost.
void LabelsTest::fitting()
{
    QFETCH(QStringList, lines);
    QFETCH(QSizeF, label);
    QFETCH(int, titleLines);
    QFETCH(double, titleAtLeast);
    QFETCH(QString, refusal);
    QFETCH(int, refusedLine);
    QFETCH(bool, hyphenated);
    QBuffer buffer;

    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    device.setResolution(1200);
    PlateFitter fitter(&device, QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    QString error;
    const std::optional<LabelGeometry> geometry = LabelGeometry::of(label, nullptr, error);
    QVERIFY(geometry);
    // fit() takes its room in units of the device, the same that widths are measured in, so the mm
    // of the text area are converted first.
    const QSizeF room = fitter.deviceSize(geometry->text.size());
    const PlateFitter::Plate plate = fitter.fit(lines, room);
    // Any text contains the empty string, so this check alone would let a refusal through in a row
    // that expects none; the next one closes that gap.
    QVERIFY2(plate.refusal.contains(refusal), qPrintable(plate.refusal));
    QCOMPARE(plate.refusal.isEmpty(), refusal.isEmpty());
    QCOMPARE(plate.refusedLine, refusedLine);
    if (titleLines == 0) {
        QVERIFY(plate.lines.isEmpty());
        return;
    }
    // The lines before the title are not broken: three lines given, with a title on two, make 3 -
    // 1 + 2, or 4.
    QCOMPARE(plate.lines.size(), lines.size() - 1 + titleLines);
    QStringList shown;
    for (const PlateFitter::Line &line : plate.lines) {
        QVERIFY(line.pointSize >= PlateFitter::smallestPointSize);
        QVERIFY(line.pointSize <= PlateFitter::largestPointSize);
        // Each width is measured again with the fitter's own font on the same device. Metrics made
        // for a screen would be in other units and could not be held against the room.
        const QFontMetricsF metrics(fitter.fontAt(line.pointSize), &device);
        QVERIFY2(metrics.horizontalAdvance(line.text) <= room.width(), qPrintable(line.text));
        // The lowest part of the letters counts, not the baseline; 0.01 allows for rounding.
        QVERIFY(line.baseline + metrics.descent() <= plate.height + 0.01);
        shown += line.text;
    }
    QVERIFY(plate.height <= room.height());
    // The title is the last line given, so the plate's lines from that index on are its parts:
    // from index 2 where three lines were given.
    const QList<PlateFitter::Line> title = plate.lines.mid(lines.size() - 1);
    for (const PlateFitter::Line &line : title)
        QCOMPARE(line.pointSize, title.first().pointSize);
    QVERIFY2(title.first().pointSize >= titleAtLeast,
             qPrintable(QString::number(title.first().pointSize)));
    QCOMPARE(shown.mid(0, lines.size() - 1), lines.mid(0, lines.size() - 1));
    QString why;
    // The title is put together again from its lines; no value means that text was lost, changed
    // or cut inside a cluster, and why tells which.
    const std::optional<int> added = hyphensAdded(lines.last(), shown.mid(lines.size() - 1), why);
    QVERIFY2(added, qPrintable(why));
    QCOMPARE(*added > 0, hyphenated);
}

void LabelsTest::largestSizeThatFits_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("an owner line") << QStringLiteral("From the library of Quorbin");
    QTest::newRow("an ID line") << QStringLiteral("Catalog ID: LMV318-Tf-12929a");
    QTest::newRow("wide letters") << QStringLiteral("WWW MMM WWW MMM");
    QTest::newRow("narrow letters") << QStringLiteral("iiii llll iiii llll iiii llll");
    QTest::newRow("joined Arabic letters") << QStringLiteral(
        "\u0623\u0644\u0641 \u0644\u064A\u0644\u0629 \u0648\u0644\u064A\u0644\u0629");
}

// On labels of every width, a line is set at the largest step up to the
// largest size at which it fits, each step measured here, or refused when it
// fits at none.
void LabelsTest::largestSizeThatFits()
{
    QFETCH(QString, line);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    device.setResolution(1200);
    PlateFitter fitter(&device, QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // The test's own measure of the line, made with the fitter's font and device, against which
    // the size chosen by fit() is held.
    const auto width = [&](double size) {
        return QFontMetricsF(fitter.fontAt(size), &device).horizontalAdvance(line);
    };
    // Rooms of 10, 10.7, 11.4 mm and so on, 115 widths in all, meet the limits between sizes from
    // both sides. The 200 mm of height keep the height from deciding.
    for (double millimetres = 10; millimetres <= 90; millimetres += 0.7) {
        const QSizeF room = fitter.deviceSize(QSizeF(millimetres, 200));
        const PlateFitter::Plate plate = fitter.fit({line, QStringLiteral("E")}, room);
        const QByteArray where = QByteArray::number(millimetres) + " mm";
        if (!plate.refusal.isEmpty()) {
            QCOMPARE(plate.refusedLine, 0);
            QVERIFY2(width(PlateFitter::smallestPointSize) > room.width(), where);
            continue;
        }
        const double size = plate.lines.constFirst().pointSize;
        QVERIFY2(width(size) <= room.width(), where);
        // Fitting alone is not enough, since a smaller size than needed would fit too. Each larger
        // step up to the largest is measured and has to be too wide; at the largest size the loop
        // does nothing.
        for (double larger = size + PlateFitter::sizeStep; larger <= PlateFitter::largestPointSize;
             larger += PlateFitter::sizeStep)
            QVERIFY2(width(larger) > room.width(), where + " at " + QByteArray::number(larger));
    }
}

namespace {

// The glyphs a text is drawn with, in the order of its characters, and where.
struct Glyphs
{
    QList<quint32> indexes;
    QList<QPointF> positions;
};

Glyphs glyphsOf(const QString &text, const QFont &font, QPaintDevice *device)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    // The line is given no width, so endLayout() puts the whole text on it and nothing wraps.
    layout.createLine();
    layout.endLayout();
    Glyphs glyphs;
    // A layout gives more than one run where the font or the script changes. Both lists grow by
    // the same run each time, so an index means the same glyph in both.
    for (const QGlyphRun &run : layout.glyphRuns()) {
        glyphs.indexes += run.glyphIndexes();
        glyphs.positions += run.positions();
    }
    return glyphs;
}

} // namespace

void LabelsTest::shaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightToLeft");

    QTest::newRow("Arabic letters joined")
        << QStringLiteral("\u0623\u0644\u0641 \u0644\u064A\u0644\u0629 "
                          "\u0648\u0644\u064A\u0644\u0629")
        << true;
    QTest::newRow("an accent on its letter") << QStringLiteral("Cafe\u0301 Tf-12929a") << false;
}

// A plate's lines are drawn with the glyphs Qt's shaping chooses (joined
// and placed, not the letters' isolated forms), right to left where the
// text runs so.
void LabelsTest::shaping()
{
    QFETCH(QString, text);
    QFETCH(bool, rightToLeft);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    device.setResolution(1200);
    QFont shaped = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // The fitter gets the font before a size is set on it; its fontAt(10) and the font set to 10
    // pt here have to agree on the glyphs.
    const PlateFitter fitter(&device, shaped);
    shaped.setPointSizeF(10);
    QFont unshaped = shaped;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    const Glyphs drawn = glyphsOf(text, fitter.fontAt(10), &device);
    QCOMPARE(drawn.indexes, glyphsOf(text, shaped, &device).indexes);
    // The same text without shaping has to give other glyphs, or the row would pass with a fitter
    // that does no shaping.
    QVERIFY(drawn.indexes != glyphsOf(text, unshaped, &device).indexes);
    QVERIFY(!drawn.positions.isEmpty());
    // In a right-to-left line the first character stands furthest right, so the first position is
    // the larger one.
    QCOMPARE(drawn.positions.first().x() > drawn.positions.last().x(), rightToLeft);
}

// "ff" and "ffi" are drawn as their letters, one glyph each, where the font
// would join them.
void LabelsTest::ligatures()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    device.setResolution(1200);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const PlateFitter fitter(&device, font);
    font.setPointSizeF(10);
    const QString text = QStringLiteral("LMV318-ff-19412e Effi");
    // If the plain font gave one glyph for each letter, the next check would pass whatever the
    // fitter did, so the ligatures are shown to exist first.
    QVERIFY2(glyphsOf(text, font, &device).indexes.size() < text.size(),
             "the font has no ligatures to keep off");
    // Six characters, a hyphen, ff, a hyphen, six more, a blank and Effi are 21 characters, and 21
    // glyphs are due, one for the blank too.
    QCOMPARE(glyphsOf(text, fitter.fontAt(10), &device).indexes.size(), text.size());
}

void LabelsTest::longTitlesRefusedAtOnce_data()
{
    QTest::addColumn<QString>("title");

    QStringList words;
    for (int i = 0; i < 64000; ++i)
        words += QStringLiteral("word%1").arg(i);
    QTest::newRow("64,000 words") << words.join(u' ');
    // The five characters of word and a blank, 20971520 times over, are 104857600 characters, and
    // at two bytes each in a QString 200 MiB.
    QTest::newRow("200 MiB") << QStringLiteral("word ").repeated(100 * 1024 * 1024 / 5);
}

// Refused unbroken, before any break is tried.
void LabelsTest::longTitlesRefusedAtOnce()
{
    QFETCH(QString, title);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter device(&buffer);
    device.setResolution(1200);
    PlateFitter fitter(&device, QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // Only fit() is timed, as the title was built in the data function. A fitter that went through
    // the breaks of such a title could run far past the second.
    QElapsedTimer timer;
    timer.start();
    const PlateFitter::Plate plate =
        fitter.fit({QStringLiteral("Ex libris"), QStringLiteral("ID: Tf-12929a"), title},
                   fitter.deviceSize(QSizeF(66, 33)));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(plate.refusal, QStringLiteral("is too long for this label at 6 pt, even on 3 lines"));
    QCOMPARE(plate.refusedLine, 2);
}

void LabelsTest::codeGeometry_data()
{
    QTest::addColumn<int>("kind"); // -1 for no code
    QTest::addColumn<QSizeF>("label");
    QTest::addColumn<double>("module"); // 0 when refused

    // A module of 0 means refused only where there is a code, so this row is told from a refusal
    // by its kind of -1.
    QTest::newRow("no code: the whole room is the text's") << -1 << QSizeF(70, 37) << 0.0;
    // The height of 37 mm would hold larger modules: 0.6 mm is the most a QR code gets, as 0.4 mm
    // is the most for Code 128 below.
    QTest::newRow("QR on the default label") << int(Barcode::Kind::QrCode) << QSizeF(70, 37) << 0.6;
    // 15 of the 18 mm are left inside the padding, for 29 modules: 21 of the code and 4 of quiet
    // zone on each side. 15 / 29 is 0.517 mm, still above the limit of 0.5, while the 13 mm left
    // of 16 in the next row give 0.448.
    QTest::newRow("QR shrinks on a low label")
        << int(Barcode::Kind::QrCode) << QSizeF(70, 18) << 15.0 / 29;
    QTest::newRow("QR refused below 0.5 mm") << int(Barcode::Kind::QrCode) << QSizeF(70, 16) << 0.0;
    QTest::newRow("Code 128 on the default label")
        << int(Barcode::Kind::Code128) << QSizeF(70, 37) << 0.4;
    // 45 mm leave 42 for 154 modules, quiet zones included: 0.273 mm, above the limit of 0.25. At
    // 40 mm, in the next row, 37 / 154 is 0.240 and the code is refused.
    QTest::newRow("Code 128 shrinks on a narrow label")
        << int(Barcode::Kind::Code128) << QSizeF(45, 30) << 42.0 / 154;
    QTest::newRow("Code 128 refused below 0.25 mm")
        << int(Barcode::Kind::Code128) << QSizeF(40, 30) << 0.0;
}

// The code keeps its quiet zones inside the label's padding, beside or
// below the text, and is refused rather than drawn too small.
void LabelsTest::codeGeometry()
{
    QFETCH(int, kind);
    QFETCH(QSizeF, label);
    QFETCH(double, module);
    QString error;
    std::optional<Barcode> code;
    if (kind >= 0) {
        code = Barcode::encode(Barcode::Kind(kind), "Tf-1a2b3c", error);
        QVERIFY2(code, qPrintable(error));
    }
    const std::optional<LabelGeometry> geometry =
        LabelGeometry::of(label, code ? &*code : nullptr, error);
    const bool refused = kind >= 0 && module == 0;
    QCOMPARE(!geometry, refused);
    if (refused) {
        QVERIFY2(error.contains(QStringLiteral("does not fit")), qPrintable(error));
        return;
    }
    const QRectF inside(LabelGeometry::padding, LabelGeometry::padding,
                        label.width() - 2 * LabelGeometry::padding,
                        label.height() - 2 * LabelGeometry::padding);
    // Edges that should coincide may be off in the last digits after sums of doubles; 1e-9 mm lets
    // that pass.
    QVERIFY(inside.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(geometry->text));
    if (!code) {
        QCOMPARE(geometry->text, inside);
        return;
    }
    QVERIFY(std::abs(geometry->module - module) < 1e-6);
    const QRectF drawn = geometry->codeRect(*code);
    QVERIFY(inside.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(drawn));
    // intersects() is false for rectangles that only touch, so the code may lie against the text
    // area.
    QVERIFY(!drawn.intersects(geometry->text));
    // The width is bound to the module, so a code stretched to fill its room would fail even where
    // it stays inside the label.
    QVERIFY(std::abs(drawn.width() - module * code->size().width()) < 1e-6);
}

void LabelsTest::placement_data()
{
    // Counted from 1, while the sheets and labels expected are counted from 0. Plate p takes place
    // startAt - 1 + p: its sheet is that number divided by 24, its label the remainder.
    QTest::addColumn<int>("startAt");
    QTest::addColumn<int>("plates");
    QTest::addColumn<int>("sheets");
    QTest::addColumn<QList<int>>("sheetOf"); // of the first and the last plate
    QTest::addColumn<QList<int>>("labelOf");

    // 3x8 sheets: 24 labels each.
    QTest::newRow("from the first label") << 1 << 24 << 1 << QList<int>{0, 0} << QList<int>{0, 23};
    QTest::newRow("one more than a sheet") << 1 << 25 << 2 << QList<int>{0, 1} << QList<int>{0, 0};
    QTest::newRow("a part-used sheet") << 5 << 20 << 1 << QList<int>{0, 0} << QList<int>{4, 23};
    // Places 23 and 24: the first plate takes the last label of sheet 0, the second takes label 0
    // of sheet 1.
    QTest::newRow("a part-used sheet spills over")
        << 24 << 2 << 2 << QList<int>{0, 1} << QList<int>{23, 0};
}

void LabelsTest::placement()
{
    QFETCH(int, startAt);
    QFETCH(int, plates);
    QFETCH(int, sheets);
    QFETCH(QList<int>, sheetOf);
    QFETCH(QList<int>, labelOf);
    QString error;
    const std::optional<LabelGeometry> geometry = LabelGeometry::of(QSizeF(70, 37), nullptr, error);
    QVERIFY(geometry);
    const SheetWriter writer(LabelSheet::localeDefault(), *geometry, {startAt, {}, false});
    QCOMPARE(writer.sheetsFor(plates), sheets);
    QCOMPARE((QList<int>{writer.sheetOf(0), writer.sheetOf(plates - 1)}), sheetOf);
    QCOMPARE((QList<int>{writer.labelOf(0), writer.labelOf(plates - 1)}), labelOf);
}

// A 2x2 sheet of 100x140 mm labels on A4 (210x297 mm), from 5,8.5 mm: the
// labels span 5 to 205 mm across and 8.5 to 288.5 mm down; what is drawn
// lies 2 mm inside each where a row gives no ink of its own.
void LabelsTest::clippedLabels_data()
{
    QTest::addColumn<QList<int>>("labels");  // of each plate, from 0
    QTest::addColumn<QList<QRectF>>("inks"); // of each plate; none for 2 mm inside the label
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QMarginsF>("unprintable");
    QTest::addColumn<QStringList>("clips"); // label: left top right bottom

    const QList<int> all{0, 1, 2, 3};
    QTest::newRow("no margins") << all << QList<QRectF>() << QPointF() << QMarginsF()
                                << QStringList();
    // The ink of label 1 starts at 5 + 2 = 7 mm and 8.5 + 2 = 10.5 mm, and that of label 4 ends 7
    // mm and 10.5 mm short of the paper's edges: touching the margin is no clip.
    QTest::newRow("margins the plates stay inside")
        << all << QList<QRectF>() << QPointF() << QMarginsF(7, 10.5, 7, 10.5) << QStringList();
    // The left margin cuts 7.04 - 7 = 0.04 mm, too little to report.
    QTest::newRow("within the tolerance")
        << all << QList<QRectF>() << QPointF() << QMarginsF(7.04, 10.5, 7, 10.5) << QStringList();
    // Left 8 - 7 = 1, top 12 - 10.5 = 1.5, right 10 - 7 = 3, bottom 14 - 10.5 = 3.5. Label 1 is at
    // the top left and 4 at the bottom right, so each label is clipped on its two outer edges.
    QTest::newRow("each edge, each by its own depth")
        << all << QList<QRectF>() << QPointF() << QMarginsF(8, 12, 10, 14)
        << QStringList{"1: 1 1.5 0 0", "2: 0 1.5 3 0", "3: 1 0 0 3.5", "4: 0 0 3 3.5"};
    // Two plates on the same label give one entry, not two.
    QTest::newRow("only the labels used")
        << QList<int>{3, 3} << QList<QRectF>() << QPointF() << QMarginsF(8, 12, 10, 14)
        << QStringList{"4: 0 0 3 3.5"};
    // Moved 2 mm left, the ink starts at 5 mm instead of 7; moved 3 mm down, it ends at 289.5 mm,
    // where 286.5 is the limit. The top and right edges gain room and report nothing.
    QTest::newRow("the offset moves the plates")
        << all << QList<QRectF>() << QPointF(-2, 3) << QMarginsF(7, 10.5, 7, 10.5)
        << QStringList{"1: 2 0 0 0", "3: 2 0 0 3", "4: 0 0 0 3"};
    // Centred text low in its room, and a short plate high on the next sheet.
    QTest::newRow("what is drawn, not the room")
        << QList<int>{0, 2, 0} << QList<QRectF>{{2, 60, 40, 10}, {2, 60, 40, 10}, {60, 1, 30, 5}}
        << QPointF() << QMarginsF(8, 12, 10, 14) << QStringList{"1: 1 2.5 0 0", "3: 1 0 0 0"};
}

void LabelsTest::clippedLabels()
{
    QFETCH(QList<int>, labels);
    QFETCH(QList<QRectF>, inks);
    QFETCH(QPointF, offset);
    QFETCH(QMarginsF, unprintable);
    QFETCH(QStringList, clips);
    QString error;
    const std::optional<LabelSheet> sheet =
        LabelSheet::parse(QStringLiteral("2x2:100x140mm:paper=a4:margin=5,8.5"), error);
    QVERIFY2(sheet, qPrintable(error));
    QList<ClippedLabels::Drawn> drawn;
    // An empty list of inks stands for 2 mm inside the label on each side: 100 - 4 by 140 - 4 mm.
    // Otherwise the list needs an entry for each label, as at() does not allow an index past the
    // end.
    for (qsizetype i = 0; i < labels.size(); ++i)
        drawn += {labels.at(i), inks.isEmpty() ? QRectF(2, 2, 96, 136) : inks.at(i)};

    QStringList found;
    for (const ClippedLabels::Clip &clip :
         ClippedLabels::find(*sheet, drawn, offset, unprintable)) {
        // Plates go in with labels counted from 0, and clips come out counted from 1. arg() writes
        // a double with up to six digits, so a rounding error far behind the point does not reach
        // the comparison.
        found += QStringLiteral("%1: %2 %3 %4 %5")
                     .arg(clip.label)
                     .arg(clip.depth.left())
                     .arg(clip.depth.top())
                     .arg(clip.depth.right())
                     .arg(clip.depth.bottom());
    }
    QCOMPARE(found, clips);
}

namespace {

// The build has to define the macro as a string literal, since QStringLiteral takes nothing else;
// it names the folder of the tests' own label data.
const QString fixtureData = QStringLiteral(RV61_LABEL_DATA);
const QString fixtureTemplates = fixtureData + QStringLiteral("/libglabels-3.0/templates");

// The labels of one layout, across and then down, in mm.
QList<QRectF> grid(int columns, int rows, QPointF first, QSizeF pitch, QSizeF label)
{
    QList<QRectF> labels;
    for (int row = 0; row < rows; ++row) {
        // Columns run in the inner loop because labels are numbered across first; the other order
        // would compare label 2 with the one below label 1.
        for (int column = 0; column < columns; ++column)
            labels += QRectF(first + QPointF(column * pitch.width(), row * pitch.height()), label);
    }
    return labels;
}

// Compares places and sizes one by one, each to less than the given distance, since lengths
// converted from inches or points need not come out exactly equal.
bool near(const QRectF &a, const QRectF &b, double within = 0.001)
{
    return std::abs(a.left() - b.left()) < within && std::abs(a.top() - b.top()) < within &&
           std::abs(a.width() - b.width()) < within && std::abs(a.height() - b.height()) < within;
}

} // namespace

void LabelsTest::databaseTemplates_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSizeF>("paper"); // mm
    QTest::addColumn<QList<QRectF>>("labels");

    const double pt = 25.4 / 72;
    const double in = 25.4;
    QTest::newRow("A4 in mm, by brand and part")
        << "Testa T-100" << QSizeF(210, 297) << grid(3, 8, {0, 0.5}, {70, 37}, {70, 37});
    QTest::newRow("an alias, any case and blanks")
        << "testa  t-101" << QSizeF(210, 297) << grid(3, 8, {0, 0.5}, {70, 37}, {70, 37});
    QTest::newRow("Letter in inches, the part alone")
        << "T 200" << QSizeF(8.5 * in, 11 * in)
        << grid(2, 5, {0.15625 * in, 0.5 * in}, {4.1875 * in, 2 * in}, {4 * in, 2 * in});
    // Two groups in points: two columns of three on the left, one of four on
    // the right, numbered across the whole sheet.
    const QSizeF small(144 * pt, 72 * pt);
    QList<QRectF> twoGroups;
    // Rows 0 to 2 have a label at all three places and row 3 only at 396 pt, ten in all. Going row
    // by row gives the order across the sheet, which taking one layout after the other would not.
    for (int row = 0; row < 4; ++row) {
        for (const double x : {36.0, 216.0, 396.0}) {
            if (row < 3 || x == 396.0)
                twoGroups += QRectF(QPointF(x, 36 + 90 * row) * pt, small);
        }
    }
    QTest::newRow("two layouts in points and no unit")
        << "Testa T-300" << QSizeF(210, 297) << twoGroups;
    QTest::newRow("its own paper in cm and pc")
        << "Testa T-400" << QSizeF(100, 150) << QList<QRectF>{QRectF(5, 15, 240 * pt, 120)};
}

// Each label of a sheet where the file puts it.
void LabelsTest::databaseTemplates()
{
    QFETCH(QString, name);
    QFETCH(QSizeF, paper);
    QFETCH(QList<QRectF>, labels);
    // The first list holds the system's folders and the second the user's, of which there are none
    // here.
    const LabelDatabase database = LabelDatabase::read({fixtureTemplates}, {});
    QString error;
    const std::optional<LabelSheet> sheet = database.sheet(name, error);
    QVERIFY2(sheet, qPrintable(error));
    QVERIFY(std::abs(sheet->paperSize().width() - paper.width()) < 0.01);
    QVERIFY(std::abs(sheet->paperSize().height() - paper.height()) < 0.01);
    QCOMPARE(sheet->labelsPerSheet(), labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        QVERIFY2(near(sheet->labelRect(i), labels.at(i)),
                 qPrintable(QStringLiteral("label %1").arg(i + 1)));
    }
}

void LabelsTest::databaseRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error"); // a part of it

    QTest::newRow("round labels")
        << "Testa T-500"
        << "Testa T-500 is a sheet of round labels, which rv61-plates does not draw";
    QTest::newRow("CD labels") << "T-600"
                               << "of CD labels";
    // The part alone matches sheets of two brands, and a guess could print on the wrong labels, so
    // both are listed and none is returned.
    QTest::newRow("a part two brands have")
        << "t-100"
        << "'t-100' is the code of 2 sheets: Testa T-100, Altra T-100; name the brand";
    QTest::newRow("a length that is none")
        << "Testa T-700"
        << "Testa T-700 is left out of the label database: its width \"70 furlongs\" is no "
           "length (" +
               fixtureTemplates + "/testa-templates.xml)";
    // 9999800001 is 99999 x 99999, more than a 32-bit int holds, so this count has to be worked
    // out in a wider type.
    QTest::newRow("too many labels")
        << "T-800"
        << "Testa T-800 is left out of the label database: it has 9999800001 labels, more than "
           "10000";
    // Nothing in such a file is taken, so its sheet is as unknown as one that does not exist.
    QTest::newRow("a file with a document type declaration") << "Testa D-1"
                                                             << "no sheet of the label database";
    QTest::newRow("unknown") << "Testa T-999"
                             << "no sheet of the label database";
}

void LabelsTest::databaseRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, error);
    const LabelDatabase database = LabelDatabase::read({fixtureTemplates}, {});
    QString found;
    QVERIFY(!database.sheet(name, found));
    QVERIFY2(found.contains(error), qPrintable(found));
}

// The files read and the ones refused, found where the desktop keeps them.
void LabelsTest::databaseFolders()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QDir folder(home.path());
    QVERIFY(folder.mkpath(QStringLiteral("config/libglabels/templates")));
    QVERIFY(folder.mkpath(QStringLiteral(".glabels")));
    // True only when the whole text was taken; the file is closed as the lambda returns, before
    // the database is read.
    const auto write = [&](const QString &path, const QByteArray &text) {
        QFile file(folder.filePath(path));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    // One text serves for three files: replace() changes the array it is called on, so each use
    // works on a copy.
    const QByteArray user = R"(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Mine" part="%1" size="A4" description="My own">
    <Label-rectangle id="0" width="100mm" height="50mm">
      <Layout nx="2" ny="5" x0="5mm" y0="23.5mm" dx="100mm" dy="50mm"/>
    </Label-rectangle>
  </Template>
</Glabels-templates>
)";
    QVERIFY(write(QStringLiteral("config/libglabels/templates/mine.template"),
                  QByteArray(user).replace("%1", "M-1")));
    QVERIFY(write(QStringLiteral(".glabels/old.template"), QByteArray(user).replace("%1", "M-2")));
    // The user's own measurements of a system sheet.
    QVERIFY(write(QStringLiteral("config/libglabels/templates/testa.template"),
                  QByteArray(user).replace("Mine", "Testa").replace("%1", "T-100")));
    // The element is not closed, so reading this file would add a problem. The single problem
    // expected below shows that it is passed over; the files that are read here end in .template.
    QVERIFY(write(QStringLiteral(".glabels/not-a-template.xml"), "<Glabels-templates>"));
    const QByteArray home0 = qgetenv("HOME");
    // A list parted by a colon: the first entry, the home folder, holds no system label data, and
    // the search has to go on to the second.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(home.path() + QStringLiteral(":") + fixtureData));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    qputenv("HOME", QFile::encodeName(home.path()));
    const LabelDatabase database = LabelDatabase::installed();
    // HOME is put back at once, before the first check: a failed check returns from the test, and
    // the tests after it would run with a home folder that is gone.
    qputenv("HOME", home0);
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_CONFIG_HOME");
    QString error;
    // One from each place: the user's newer folder, the older one, a sheet that both the user and
    // the system have, and one of the system's.
    for (const char *name : {"Mine M-1", "M-2", "Testa T-100", "3657"})
        QVERIFY2(database.sheet(QString::fromLatin1(name), error), qPrintable(error));
    const std::optional<LabelSheet> replaced = database.sheet(QStringLiteral("Testa T-100"), error);
    QVERIFY2(replaced, qPrintable(error));
    QCOMPARE(replaced->labelsPerSheet(), 10);
    QCOMPARE(database.find(QStringLiteral("Testa T-100"), error)->file,
             folder.filePath(QStringLiteral("config/libglabels/templates/testa.template")));
    // Its alias follows it.
    QCOMPARE(database.sheet(QStringLiteral("Testa T-101"), error)->labelsPerSheet(), 10);
    // The user's come first, in the order of the folders.
    QCOMPARE(database.templates().first().part, QStringLiteral("M-1"));
    // The system's sheet is not dropped in silence but listed as left out. The file is part of the
    // search because the user's sheet has the same name.
    const auto system = std::find_if(database.leftOut().cbegin(), database.leftOut().cend(),
                                     [](const LabelDatabase::LeftOut &entry) {
                                         return entry.name == u"Testa T-100" &&
                                                entry.file.endsWith(u"/testa-templates.xml");
                                     });
    QVERIFY(system != database.leftOut().cend());
    QCOMPARE(system->reason,
             QStringLiteral("replaced by the one of the same brand and part in ") +
                 folder.filePath(QStringLiteral("config/libglabels/templates/testa.template")));
    // The one problem comes from the tests' own system folder; none of the files written above
    // adds another.
    QCOMPARE(database.problems().size(), 1);
    QVERIFY2(database.problems().first().contains(QStringLiteral("dtd-templates.xml: holds a "
                                                                 "document type declaration")),
             qPrintable(database.problems().first()));
}

namespace {

// A template file of the user's kind around templates.
QByteArray userFile(const QByteArray &templates)
{
    return "<?xml version=\"1.0\"?>\n<Glabels-templates>\n" + templates + "</Glabels-templates>\n";
}

// A rectangle template on A4 with the attributes of its label and layouts.
QByteArray rectangle(const QByteArray &part, const QByteArray &label,
                     const QList<QByteArray> &layouts)
{
    // The attributes are pasted in as they stand, without escaping, so that a row can pass empty,
    // negative or overlong values, or leave one out.
    QByteArray text = "<Template brand=\"Mine\" part=\"" + part + "\" size=\"A4\">\n" +
                      "  <Label-rectangle id=\"0\" " + label + ">\n";
    for (const QByteArray &layout : layouts)
        text += "    <Layout " + layout + "/>\n";
    return text + "  </Label-rectangle>\n</Template>\n";
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

void LabelsTest::userTemplates_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("leftOut");  // the reason; empty when taken
    QTest::addColumn<QRectF>("lastLabel"); // when taken

    const QByteArray label = "width=\"70mm\" height=\"37mm\"";
    // x0 is empty and y0 is missing, and both count as 0, so the last label starts at 2 x 70 = 140
    // and 7 x 37 = 259 mm.
    QTest::newRow("an empty or missing length is 0")
        << userFile(rectangle("M-1", label, {"nx=\"3\" ny=\"8\" x0=\"\" dx=\"70mm\" dy=\"37mm\""}))
        << "Mine M-1" << QString() << QRectF(140, 259, 70, 37);
    // 3 x 70.2 is 210.6 mm on paper of 210. Rounded lengths add up to such errors, so they are let
    // through up to some limit between this 0.6 mm and the 1.2 mm of a later row.
    QTest::newRow("0.6 mm past the paper: the database's rounding")
        << userFile(rectangle("M-2", "width=\"70.2mm\" height=\"37mm\"",
                              {"nx=\"3\" ny=\"8\" x0=\"0\" y0=\"0\" dx=\"70.2mm\" dy=\"37mm\""}))
        << "Mine M-2" << QString() << QRectF(140.4, 259, 70.2, 37);
    // A number without a unit is in points: 10 pt are 3.53 mm. Labels of 70 mm stand 69.75 mm
    // apart, and the 0.25 mm too much is let through, while the 0.4 mm below is not.
    QTest::newRow("overlapping by 0.25 mm: the database's rounding")
        << userFile(rectangle("M-3", label,
                              {"nx=\"2\" ny=\"7\" x0=\"10\" y0=\"10\" dx=\"69.75mm\" dy=\"37mm\""}))
        << "Mine M-3" << QString() << QRectF(10 * 25.4 / 72 + 69.75, 10 * 25.4 / 72 + 222, 70, 37);
    QTest::newRow("1.2 mm past the paper")
        << userFile(
               rectangle("M-4", label, {"nx=\"3\" ny=\"1\" x0=\"1.2mm\" y0=\"0\" dx=\"70mm\""}))
        << "Mine M-4"
        << "the labels reach 1.2 mm past the A4 paper" << QRectF();
    QTest::newRow("overlapping by 0.4 mm")
        << userFile(rectangle("M-5", label, {"nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"69.6mm\""}))
        << "Mine M-5"
        << "the labels overlap by 0.4 mm: a pitch is smaller than a label" << QRectF();
    // 1000 labels of 0.05 mm are 50 mm and fit the paper, so it is the count that refuses them. It
    // has to do so before any label is compared with every other, which would take about a million
    // times a million steps.
    QTest::newRow("a million labels, refused at once")
        << userFile(rectangle("M-6", "width=\"0.05mm\" height=\"0.05mm\"",
                              {"nx=\"1000\" ny=\"1000\" x0=\"0\" y0=\"0\" dx=\"0.05mm\" "
                               "dy=\"0.05mm\""}))
        << "Mine M-6"
        << "it has 1000000 labels, more than 10000" << QRectF();
    // 4294967296 is 2 to the power 32, and the product of two is 2 to the power 64, which would
    // wrap to 0 in 64 bits and hide the size of the sheet. The message gives the largest signed
    // 64-bit number instead, and says over.
    QTest::newRow("counts past 64 bits")
        << userFile(rectangle("M-7", label,
                              {"nx=\"4294967296\" ny=\"4294967296\" x0=\"0\" y0=\"0\"",
                               "nx=\"4294967296\" ny=\"4294967296\" x0=\"0\" y0=\"0\""}))
        << "Mine M-7"
        << "it has over 9223372036854775807 labels, more than 10000" << QRectF();
    // 2200 layouts of 1000000 labels each would be refused for their labels too, but the message
    // names the layouts, so their number is judged first.
    QTest::newRow("2,200 layouts")
        << userFile(rectangle("M-8", label,
                              QList<QByteArray>(2200, "nx=\"1000\" ny=\"1000\" x0=\"0\" y0=\"0\"")))
        << "Mine M-8"
        << "it has 2200 layouts, more than 100" << QRectF();
    QTest::newRow("a count below 1")
        << userFile(rectangle("M-9", label, {"nx=\"-5\" ny=\"7\" x0=\"0\" y0=\"0\""})) << "Mine M-9"
        << "its nx \"-5\" is no count of labels" << QRectF();
    // The largest double is about 1.8e308, so 1e400 cannot be held and is refused as no length,
    // not taken as infinite.
    QTest::newRow("a length past a double")
        << userFile(rectangle("M-10", "width=\"1e400mm\" height=\"37mm\"",
                              {"nx=\"1\" ny=\"1\" x0=\"0\" y0=\"0\""}))
        << "Mine M-10"
        << "its width \"1e400mm\" is no length" << QRectF();
    // A missing width counts as 0, like a missing x0, but a label needs one, so it is refused for
    // being 0 and not for being unreadable.
    QTest::newRow("a label of no width")
        << userFile(rectangle("M-11", "height=\"37mm\"", {"nx=\"1\" ny=\"1\" x0=\"0\" y0=\"0\""}))
        << "Mine M-11"
        << "its labels' width is not above 0" << QRectF();
    // 1e300 fits a double and reads as a length, so it is the limit of 10000 mm that refuses it.
    QTest::newRow("a paper of 1e300 mm")
        << userFile("<Template brand=\"Mine\" part=\"M-12\" size=\"Other\" width=\"1e300mm\" "
                    "height=\"100mm\"><Label-rectangle id=\"0\" width=\"1e299mm\" "
                    "height=\"37mm\"><Layout nx=\"1\" ny=\"1\" x0=\"0\" y0=\"0\"/>"
                    "</Label-rectangle></Template>\n")
        << "Mine M-12"
        << "its paper's width is not from 0 to 10000 mm" << QRectF();
    QTest::newRow("a paper the database has not")
        << userFile("<Template brand=\"Mine\" part=\"M-13\" size=\"Folio\"><Label-rectangle "
                    "id=\"0\" width=\"70mm\" height=\"37mm\"><Layout nx=\"1\" ny=\"1\"/>"
                    "</Label-rectangle></Template>\n")
        << "Mine M-13"
        << "its paper \"Folio\" is not in paper-sizes.xml" << QRectF();
    QByteArray loop;
    // Each template is an alias of the next, and the remainder makes the last an alias of E0, so
    // following them from anywhere comes back to the start.
    for (int i = 0; i < 20000; ++i)
        loop += "<Template brand=\"Mine\" part=\"E" + QByteArray::number(i) + "\" equiv=\"E" +
                QByteArray::number((i + 1) % 20000) + "\"/>\n";
    // Walking the loop anew for each of its 20000 members would take 400000000 steps, which the
    // time limit in userTemplates() is there to catch. The reason names the next template, E0, and
    // the length of the loop.
    QTest::newRow("a loop of 20,000 aliases")
        << userFile(loop) << "Mine E19999"
        << "the same as E0, which leads back to it: a loop of 20000 templates" << QRectF();
    // The nx of -1 leaves out M-14, and its alias goes with it, under a reason of its own.
    QTest::newRow("an alias of one left out")
        << userFile(rectangle("M-14", label, {"nx=\"-1\" ny=\"1\""}) +
                    "<Template brand=\"Mine\" part=\"M-15\" equiv=\"M-14\"/>\n")
        << "Mine M-15"
        << "the same as M-14, which is left out" << QRectF();
}

// A template file of the user's, read with the tests' system database: each
// template taken as the label designer takes it, or left out once, with its
// reason, at once.
void LabelsTest::userTemplates()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(QString, leftOut);
    QFETCH(QRectF, lastLabel);
    QTemporaryDir user;
    QVERIFY(user.isValid());
    const QString path = user.filePath(QStringLiteral("mine.template"));
    QVERIFY(writeFile(path, file));
    QElapsedTimer timer;
    timer.start();
    const LabelDatabase database = LabelDatabase::read({fixtureTemplates}, {user.path()});
    // Once the square of the templates, over a minute for the loop.
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // The one problem belongs to the system folder, whose file with a document type declaration is
    // refused. A template left out is not a problem of its file, so no row adds a second.
    QVERIFY2(database.problems().size() == 1, qPrintable(database.problems().join(u'\n')));
    QString error;
    const std::optional<LabelSheet> sheet = database.sheet(name, error);
    const auto named = [&](const LabelDatabase::LeftOut &entry) { return entry.name == name; };
    // Counted, not just looked for, so that an entry made twice is caught as well as one that is
    // missing.
    const qsizetype times =
        std::count_if(database.leftOut().cbegin(), database.leftOut().cend(), named);
    if (leftOut.isEmpty()) {
        QVERIFY2(sheet, qPrintable(error));
        QCOMPARE(times, 0);
        QVERIFY2(near(sheet->labelRect(sheet->labelsPerSheet() - 1), lastLabel),
                 qPrintable(QStringLiteral("%1 %2")
                                .arg(sheet->labelRect(sheet->labelsPerSheet() - 1).right())
                                .arg(sheet->labelRect(sheet->labelsPerSheet() - 1).bottom())));
        QCOMPARE(database.find(name, error)->file, path);
        return;
    }
    QVERIFY(!sheet);
    QCOMPARE(times, 1);
    const auto entry = std::find_if(database.leftOut().cbegin(), database.leftOut().cend(), named);
    QCOMPARE(entry->reason, leftOut);
    QCOMPARE(entry->file, path);
    // Asking for a sheet that was left out gives the reason and the file, instead of saying that
    // the sheet is unknown.
    QCOMPARE(
        error,
        QStringLiteral("%1 is left out of the label database: %2 (%3)").arg(name, leftOut, path));
}

// Whatever the user's folders hold, what is read is bounded: a FIFO is
// never opened, a file past the bytes is not read, nor files past the count.
void LabelsTest::userFoldersBounded()
{
    QTemporaryDir user;
    QVERIFY(user.isValid());
    const QDir folder(user.path());
    // Opening a FIFO for reading waits until someone opens it to write, and no one does here, so a
    // reader that tried would hang the test.
    QVERIFY(mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("a-fifo.template"))), 0600) ==
            0);
    // The blanks alone reach the limit, and the XML around them takes the file past it.
    QVERIFY(writeFile(folder.filePath(QStringLiteral("b-large.template")),
                      userFile(QByteArray(LabelDatabase::mostUserBytes, ' '))));
    // Ten files more than are read. The number is filled with zeros to four digits so that the
    // names sort in the order of the numbers, which settles which files are left over.
    for (int i = 0; i < LabelDatabase::mostUserFiles + 10; ++i) {
        QVERIFY(writeFile(
            folder.filePath(QStringLiteral("c-%1.template").arg(i, 4, 10, QChar(u'0'))),
            userFile(rectangle("U-" + QByteArray::number(i), "width=\"70mm\" height=\"37mm\"",
                               {"nx=\"3\" ny=\"8\" dx=\"70mm\" dy=\"37mm\""}))));
    }
    QElapsedTimer timer;
    timer.start();
    const LabelDatabase database = LabelDatabase::read({fixtureTemplates}, {user.path()});
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QString error;
    // The large file and the FIFO are passed over; the first of the rest
    // count against the files read.
    QVERIFY2(database.sheet(QStringLiteral("Mine U-0"), error), qPrintable(error));
    // b-large uses one of the 256 places although it is not read, and the FIFO uses none. That
    // leaves 255, for U-0 to U-254; U-255 is the first one over.
    const QString last = QStringLiteral("Mine U-%1").arg(LabelDatabase::mostUserFiles - 2);
    QVERIFY2(database.sheet(last, error), qPrintable(error));
    QVERIFY(
        !database.sheet(QStringLiteral("Mine U-%1").arg(LabelDatabase::mostUserFiles - 1), error));
    const QString problems = database.problems().join(u'\n');
    QVERIFY2(problems.contains(QStringLiteral(
                 "b-large.template: not read: the user's template files may hold 2 MiB in all")),
             qPrintable(problems));
    // c-0265 is the last of the 266 small files; a file passed over for the count is reported by
    // name.
    QVERIFY2(
        problems.contains(QStringLiteral(
            "c-0265.template: not read: no more than 256 of the user's template files are read")),
        qPrintable(problems));
    QVERIFY2(!problems.contains(QStringLiteral("a-fifo")), qPrintable(problems));
}

void LabelsTest::installedDatabase_data()
{
    QTest::addColumn<LabelSheet>("sheet");
    QTest::addColumn<double>("within"); // mm
    for (const KnownSheet &known : LabelSheet::builtIn()) {
        // The database's L7163 stands its columns 1.3 mm further apart than
        // the maker's drawing, which the table follows.
        QTest::newRow(qPrintable(known.sheet.code))
            << known.sheet << (known.sheet.code == u"L7163" ? 1.5 : 1.0);
    }
}

// Each sheet of the built-in table within 1 mm of the database's, label by
// label, where the package glabels-data is installed and has it; 3657 it
// has not.
void LabelsTest::installedDatabase()
{
    QFETCH(LabelSheet, sheet);
    QFETCH(double, within);
    const QString system = QStringLiteral("/usr/share/libglabels-3.0/templates");
    if (!QFileInfo::exists(system))
        QSKIP("the label database (package glabels-data) is not installed");
    const LabelDatabase database = LabelDatabase::read({system}, {});
    QVERIFY2(database.problems().isEmpty(), qPrintable(database.problems().join(u'\n')));
    QString error;
    const std::optional<LabelSheet> found = database.sheet(sheet.code, error);
    // The missing sheet is checked too: if the database had it, this would fail, and the sheet
    // could be compared like the others.
    if (sheet.code == u"3657") {
        QVERIFY(!found);
        return;
    }
    QVERIFY2(found, qPrintable(error));
    // Paper and count come before the places, since labelRect() is asked for the same index on
    // both sheets and needs it to exist on both.
    QCOMPARE(found->paper.id(), sheet.paper.id());
    QCOMPARE(found->labelsPerSheet(), sheet.labelsPerSheet());
    for (int i = 0; i < sheet.labelsPerSheet(); ++i) {
        QVERIFY2(near(found->labelRect(i), sheet.labelRect(i), within),
                 qPrintable(QStringLiteral("label %1").arg(i + 1)));
    }
}

void LabelsTest::roundedSheets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("labels");

    // An empty x0; two reaching past A4 by 0.61 and 0.26 mm; four whose
    // labels overlap by 0.13 to 0.25 mm.
    QTest::newRow("Zweckform 3490") << "Zweckform 3490" << 24;
    QTest::newRow("Herma 4464") << "Herma 4464" << 24;
    QTest::newRow("Herma 4620") << "Herma 4620" << 16;
    QTest::newRow("Avery 8666") << "Avery 8666" << 10;
    QTest::newRow("Avery J8666") << "Avery J8666" << 10;
    QTest::newRow("Online Labels OL100") << "Online Labels OL100" << 14;
    QTest::newRow("Online Labels OL250") << "Online Labels OL250" << 12;
}

// Sheets of the installed database whose lengths the database rounded are
// taken, as the label designer takes them.
void LabelsTest::roundedSheets()
{
    QFETCH(QString, name);
    QFETCH(int, labels);
    const QString system = QStringLiteral("/usr/share/libglabels-3.0/templates");
    if (!QFileInfo::exists(system))
        QSKIP("the label database (package glabels-data) is not installed");
    const LabelDatabase database = LabelDatabase::read({system}, {});
    QString error;
    const std::optional<LabelSheet> sheet = database.sheet(name, error);
    QVERIFY2(sheet, qPrintable(error));
    // The count shows that the sheet was taken whole, with no label dropped for crossing the edge.
    QCOMPARE(sheet->labelsPerSheet(), labels);
}

// Fonts and their metrics need a GUI application, which QTEST_MAIN starts before the tests run.
// The .moc file is included because the Q_OBJECT class is declared in this source file, not in a
// header.
QTEST_MAIN(LabelsTest)
#include "tst_labels.moc"
