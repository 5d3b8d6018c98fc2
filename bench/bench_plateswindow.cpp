// The plates window's speed and memory, headless:
//   bench_plateswindow table FILE...   ms from opening the catalogues to a
//                                      usable table, with its row count
//   bench_plateswindow preview FILE   ms to draw one page of the preview
//                                      (median of 25), with a QR code
// A screen reader's view is kept up to date all the while: accessibility is
// switched on as an assistive tool would switch it on.
#include "plateswindow/plateswindow.h"
#include "plateswindow/sheetpreview.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

void noUpdates(QAccessibleEvent *) {}

PlatesWindow::Environment environment(const QTemporaryDir &folder)
{
    return {folder.path(), folder.filePath(QStringLiteral("RV61Plates.ini"))};
}

bool waitForBooks(QSignalSpy &shown, int count)
{
    return QTest::qWaitFor([&] { return shown.size() >= count; }, 600000);
}

int table(const QStringList &files)
{
    const QTemporaryDir folder;
    PlatesWindow window(environment(folder));
    window.resize(1200, 800);
    window.show();
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    QElapsedTimer timer;
    timer.start();
    window.openCatalogues(files);
    if (!waitForBooks(shown, 1))
        return 2;
    // Usable: the table laid out and painted once.
    auto *books = window.findChild<QTableView *>(QStringLiteral("books"));
    books->viewport()->repaint();
    std::printf("table_ms %lld rows %d\n", timer.elapsed(), books->model()->rowCount());
    return books->model()->rowCount() > 0 ? 0 : 2;
}

int preview(const QStringList &files)
{
    const QTemporaryDir folder;
    PlatesWindow window(environment(folder));
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    window.openCatalogues(files);
    if (!waitForBooks(shown, 1))
        return 2;
    window.findChild<QComboBox *>(QStringLiteral("codeBox"))->setCurrentIndex(1); // QR
    if (!waitForBooks(shown, 2))
        return 2;
    auto *sheet = window.findChild<SheetPreview *>(QStringLiteral("preview"));
    sheet->setScale(sheet->actualScale());
    QImage page(sheet->size(), QImage::Format_ARGB32_Premultiplied);
    QList<qint64> times;
    for (int run = 0; run < 26; ++run) {
        QElapsedTimer timer;
        timer.start();
        sheet->render(&page);
        times += timer.nsecsElapsed();
    }
    times.removeFirst(); // the first fills the fitter's caches
    std::sort(times.begin(), times.end());
    std::printf("preview_ms %.1f\n", times.at(times.size() / 2) / 1e6);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QAccessible::installUpdateHandler(noUpdates);
    QAccessible::setActive(true);
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_plateswindow table|preview FILE...\n");
        return 2;
    }
    const QStringList files = arguments.mid(1);
    return arguments.first() == u"table" ? table(files) : preview(files);
}
