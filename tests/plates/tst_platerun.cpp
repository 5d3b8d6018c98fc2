/*
 * Takes a small catalogue file through a whole run: read, choose all books, check IDs, fit, then
 * draw or write sheets. initTestCase writes the file and works out the sheet and its geometry
 * once; make() then builds a new run for each test, so what one test does to its run cannot reach
 * another. The tests check the state of each plate, compare the kept fits with new ones, follow
 * the progress of the PDF, and compare the ink of one label drawn at two resolutions.
 */
#include "labels/labelsheet.h"
#include "plates/plate.h"
#include "plates/platecatalogues.h"
#include "plates/platerun.h"
#include "plates/platesheets.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

// A run from a catalogue file to plates and sheets, as both front-ends
// drive it: the plates' states, and one drawing of a sheet at any
// resolution.
class PlateRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void states();
    void pdfWithProgress();
    void keptFitsAreFreshFits();
    void sameDrawingAtAnyResolution_data();
    void sameDrawingAtAnyResolution();

private:
    // The plates of every book of m_catalogue, checked and fitted.
    struct Made
    {
        // Declared before the run that is made from its tables, so it is destroyed after it. The
        // run is optional because it can be built only once the tables are read.
        PlateCatalogues catalogues{{}, {}};
        std::optional<PlateRun> run;
    };
    // Fills its argument instead of returning a value: QVERIFY2 and QCOMPARE leave a function by a
    // bare return, which needs a void one.
    void make(Made &made) const;

    QTemporaryDir m_folder;
    QString m_catalogue;
    LabelSheet m_sheet;
    LabelGeometry m_geometry;
};

namespace {

// The rectangle, in mm of the label, where the drawing left ink.
QRectF inkIn(const QImage &image, double dotsPerMillimetre)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // Grayscale8 has one byte to a dot, 0 for black, so soft edges count once they are
            // darker than middle grey. Uniting with the empty rectangle at the start gives the
            // first dot itself.
            if (line[x] < 128)
                ink |= QRect(x, y, 1, 1);
        }
    }
    // Width and height are taken from the QRect, not its right and bottom, which lie one dot
    // short. At 96 dpi, 3.78 dots to the millimetre, dot 38 is at 10.05 mm.
    return QRectF(ink.left() / dotsPerMillimetre, ink.top() / dotsPerMillimetre,
                  (ink.width()) / dotsPerMillimetre, ink.height() / dotsPerMillimetre);
}

} // namespace

void PlateRunTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_catalogue = m_folder.filePath(QStringLiteral("books.csv"));
    QFile file(m_catalogue);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // By line: 2 is good, 3 has a bad ID, 4 a title too long for the label, 5 and 6 share one ID
    // with and without its dash. The title's é is given as its UTF-8 bytes.
    file.write("ID,Title\n"
               "Jf-92b26b,Middlemarch\n"
               "zz,A pamphlet\n"
               "Tf-12929a," +
               QByteArray(300, 'W') +
               "\n"
               "Uf-33b21a,Les Mis\xc3\xa9rables\n"
               "Uf33b21a,A second copy\n");
    // Closing flushes the text, so that the catalogue is read whole.
    file.close();
    QString error;
    // Three labels of 70 mm fill A4's 210 mm, eight of 37 mm take 296 of its 297. Without margins
    // the first label starts at the sheet's corner, which sameDrawingAtAnyResolution relies on.
    const std::optional<LabelSheet> sheet =
        LabelSheet::parse(QStringLiteral("3x8:70x37mm:paper=a4:margin=0,0:pitch=70,37"), error);
    QVERIFY2(sheet, qPrintable(error));
    m_sheet = *sheet;
    PlateFailure failure;
    const std::optional<LabelGeometry> geometry =
        PlateSheets::geometryOf(m_sheet, Barcode::Kind::QrCode, failure);
    QVERIFY2(geometry, qPrintable(failure.message));
    m_geometry = *geometry;
}

void PlateRunTest::make(Made &made) const
{
    QVERIFY2(made.catalogues.read(m_catalogue), qPrintable(made.catalogues.error()));
    made.catalogues.finish();
    QCOMPARE(made.catalogues.tables().size(), 1);
    made.run.emplace(made.catalogues.tables(), PlateSettings{});
    PlateChoice all;
    all.all = true;
    const std::optional<PlateFailure> failure = made.run->choose(all, made.catalogues);
    // The message is read only if there is a failure, as the macro may evaluate it on success too,
    // when the optional is empty.
    QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");
    made.run->checkIds();
    made.run->fit(m_geometry);
}

// Each state with what it says, in the order the books were chosen; the
// duplicates taken back with the places of their ID.
void PlateRunTest::states()
{
    Made made;
    make(made);
    const PlateRun &run = *made.run;
    // Five books, less the two that share an ID; the indexes 0 to 2 below follow the file's order.
    QCOMPARE(run.count(), 3);
    const QString at = m_catalogue + u':';
    const Plate good = run.plate(0);
    QCOMPARE(good.state, Plate::State::Good);
    QCOMPARE(good.place, at + u'2');
    QCOMPARE(good.id, QStringLiteral("Jf-92b26b"));
    QCOMPARE(good.title, QStringLiteral("Middlemarch"));
    const Plate bad = run.plate(1);
    QCOMPARE(bad.state, Plate::State::Bad);
    QCOMPARE(bad.report.size(), 1);
    QVERIFY2(bad.report.first().startsWith(at + QStringLiteral("3: zz: bad: ")),
             qPrintable(bad.report.first()));
    const Plate refused = run.plate(2);
    QCOMPARE(refused.state, Plate::State::Refused);
    QCOMPARE(refused.refusal,
             QStringLiteral("the title is too long for this label at 6 pt, even on 3 lines"));
    QVERIFY(!refused.refusedForSettings);
    const QList<Plate> duplicates = run.duplicates();
    QCOMPARE(duplicates.size(), 2);
    for (const Plate &duplicate : duplicates) {
        QCOMPARE(duplicate.state, Plate::State::Duplicate);
        QCOMPARE(duplicate.places, (QStringList{at + u'5', at + u'6'}));
    }
    QCOMPARE(duplicates.at(1).title, QStringLiteral("A second copy"));
    QCOMPARE(run.made(), QList<qsizetype>{0});
    // One bad, one refused and two duplicates.
    QCOMPARE(run.unmade(), 4);
}

// A plate drawn from the fits the run keeps is the plate fitted afresh; in
// another room it is fitted again.
void PlateRunTest::keptFitsAreFreshFits()
{
    Made made;
    make(made);
    PlateRun &run = *made.run;
    // Text, size and baseline as strings, so a failed comparison shows the line that differs.
    const auto lines = [](const PlateFitter::Plate &plate) {
        QStringList shown;
        for (const PlateFitter::Line &line : plate.lines)
            shown +=
                QStringLiteral("%1 %2 %3").arg(line.text).arg(line.pointSize).arg(line.baseline);
        return shown;
    };
    LabelGeometry narrow = m_geometry;
    narrow.text.setWidth(narrow.text.width() / 2);
    // Without a made plate the loop would check nothing and pass.
    QVERIFY(!run.made().isEmpty());
    for (const qsizetype plate : run.made()) {
        for (const LabelGeometry &geometry : {m_geometry, narrow}) {
            const PlateFitter::Plate fresh =
                run.fitter().fit(run.linesOf(plate), run.fitter().deviceSize(geometry.text.size()));
            const PlateFitter::Plate drawn = run.fitted(plate, geometry);
            QCOMPARE(lines(drawn), lines(fresh));
            QCOMPARE(drawn.height, fresh.height);
            QCOMPARE(drawn.width, fresh.width);
        }
    }
    // Shows that half the width really changes the plate; otherwise the loop could not tell a new
    // fit from the kept one.
    QVERIFY(lines(run.fitted(0, narrow)) != lines(run.fitted(0, m_geometry)));
}

void PlateRunTest::pdfWithProgress()
{
    Made made;
    make(made);
    // Starts at label 3, counted from 1: the one good plate takes it, which leaves 4 as the next
    // free label on a single sheet.
    PlateSheets sheets(*made.run, m_sheet, m_geometry, SheetWriter::Placement{3, {}, false},
                       Barcode::Kind::QrCode);
    QCOMPARE(sheets.codeProblem(), std::nullopt);
    QCOMPARE(sheets.sheets(), 1);
    QCOMPARE(sheets.nextFreeLabel(), 4);
    QBuffer pdf;
    QVERIFY(pdf.open(QIODevice::WriteOnly));
    QList<QList<qsizetype>> progress;
    QVERIFY(sheets.writePdf(pdf, [&](int done, int all, qsizetype first, qsizetype last) {
        progress += QList<qsizetype>{done, all, first, last};
        return true;
    }));
    // One call: 1 of 1 done, with plate 0 as both the first and the last.
    QCOMPARE(progress, (QList<QList<qsizetype>>{{1, 1, 0, 0}}));
    QVERIFY(pdf.data().startsWith("%PDF-"));
    // Stopped by its progress, it says it did not finish.
    QBuffer stopped;
    QVERIFY(stopped.open(QIODevice::WriteOnly));
    QVERIFY(!sheets.writePdf(stopped, [](int, int, qsizetype, qsizetype) { return false; }));
}

// A preview draws with a painter scaled to its own resolution: the text and
// the code land where they do at the PDF's, at their size.
void PlateRunTest::sameDrawingAtAnyResolution_data()
{
    QTest::addColumn<double>("dotsPerInch");
    QTest::addColumn<bool>("qrCode");
    // Without a code, the ink is the text's alone.
    QTest::newRow("a screen") << 96.0 << false;
    QTest::newRow("a zoomed preview") << 300.0 << false;
    QTest::newRow("a screen, with a QR code") << 96.0 << true;
}

void PlateRunTest::sameDrawingAtAnyResolution()
{
    QFETCH(double, dotsPerInch);
    QFETCH(bool, qrCode);
    const std::optional<Barcode::Kind> code =
        qrCode ? std::optional(Barcode::Kind::QrCode) : std::nullopt;
    PlateFailure failure;
    // Worked out anew because the text's room depends on whether there is a code, while make()
    // fits for m_geometry, which has one.
    const std::optional<LabelGeometry> geometry = PlateSheets::geometryOf(m_sheet, code, failure);
    QVERIFY2(geometry, qPrintable(failure.message));
    Made made;
    make(made);
    PlateSheets sheets(*made.run, m_sheet, *geometry, SheetWriter::Placement{1, {}, false}, code);
    const QSizeF label = m_sheet.labelRect(0).size();
    const auto drawn = [&](double resolution) {
        const double perMillimetre = resolution / 25.4;
        // The image is the first label alone: 70x37 mm at 96 dpi is 265x140 dots.
        QImage image((label * perMillimetre).toSize(), QImage::Format_Grayscale8);
        // Qt turns point sizes into dots by the device's resolution, so the image has to state its
        // own: 96 dpi is 3780 dots to the metre.
        image.setDotsPerMeterX(qRound(resolution / 0.0254));
        image.setDotsPerMeterY(qRound(resolution / 0.0254));
        image.fill(Qt::white);
        QPainter painter(&image);
        // The sheet is drawn in dots of PlateRun::resolution; the scale brings them to the
        // image's, and is 1 for the drawing at the PDF's resolution.
        painter.scale(resolution / PlateRun::resolution, resolution / PlateRun::resolution);
        sheets.drawSheet(painter, 0);
        painter.end();
        return inkIn(image, perMillimetre);
    };
    const QRectF atPdf = drawn(PlateRun::resolution);
    // Keeps two blank images from passing as equal.
    QVERIFY(atPdf.width() > 20 && atPdf.height() > 10);
    const QRectF atPreview = drawn(dotsPerInch);
    // About 0.53 mm at 96 dpi and 0.17 mm at 300, so a finer preview is held to a closer match.
    const double tolerance = 2 * 25.4 / dotsPerInch; // two dots of the preview
    QVERIFY2(std::abs(atPreview.left() - atPdf.left()) < tolerance &&
                 std::abs(atPreview.top() - atPdf.top()) < tolerance &&
                 std::abs(atPreview.right() - atPdf.right()) < tolerance &&
                 std::abs(atPreview.bottom() - atPdf.bottom()) < tolerance,
             qPrintable(QStringLiteral("ink at %1 dpi %2,%3 %4x%5 mm; at the PDF's %6,%7 %8x%9 mm")
                            .arg(dotsPerInch)
                            .arg(atPreview.left())
                            .arg(atPreview.top())
                            .arg(atPreview.width())
                            .arg(atPreview.height())
                            .arg(atPdf.left())
                            .arg(atPdf.top())
                            .arg(atPdf.width())
                            .arg(atPdf.height())));
}

QTEST_MAIN(PlateRunTest)
#include "tst_platerun.moc"
