#include "app/clipboardcopy.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QTest>
#include <QWidget>

// Where copies need the focus (Wayland), the one made before the window
// first had it is made again during that first focus, once the pointer is
// over the window, and never later. Headless, the clipboard takes every copy:
// what the compositor refused is put back by hand.
class ClipboardCopyTest : public QObject
{
    Q_OBJECT

private slots:
    void copiedAgainDuringFirstFocus_data();
    void copiedAgainDuringFirstFocus();
    void copyDuringFirstFocusIsTheLast();
};

namespace {

const QString startupId = QStringLiteral("hf12101a");
const QString before = QStringLiteral("copied before");
const QString later = QStringLiteral("copied later");

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// The window as the compositor gives it the focus: shown and active.
bool focus(QWidget &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

void ClipboardCopyTest::copiedAgainDuringFirstFocus_data()
{
    QTest::addColumn<bool>("needsFocus");
    QTest::addColumn<bool>("pointerAtFocus"); // the pointer is over the window as it gets the focus
    QTest::addColumn<bool>("focusLostFirst"); // the first focus ends before the pointer comes in
    QTest::addColumn<QString>("afterPointer"); // the clipboard once the pointer came in
    QTest::newRow("the pointer comes in") << true << false << false << startupId;
    QTest::newRow("the pointer is there at the focus") << true << true << false << startupId;
    QTest::newRow("the first focus ended first") << true << false << true << before;
    QTest::newRow("copies need no focus (X11)") << false << false << false << before;
}

void ClipboardCopyTest::copiedAgainDuringFirstFocus()
{
    QFETCH(bool, needsFocus);
    QFETCH(bool, pointerAtFocus);
    QFETCH(bool, focusLostFirst);
    QFETCH(QString, afterPointer);

    // Away from the pointer, in the screen's corner.
    QCursor::setPos(5, 5);
    QWidget window;
    window.setGeometry(300, 300, 200, 100);
    QWidget elsewhere;
    elsewhere.setGeometry(600, 300, 100, 100);
    ClipboardCopy clipboard(window, needsFocus);
    clipboard.copy(startupId);
    QCOMPARE(clipboardText(), startupId);
    QGuiApplication::clipboard()->setText(before); // the copy did not reach it

    if (pointerAtFocus) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(&window, QPoint(50, 50));
        QTRY_VERIFY_WITH_TIMEOUT(window.underMouse(), 60000);
    }
    QVERIFY(focus(window));
    if (pointerAtFocus) {
        QCOMPARE(clipboardText(), afterPointer);
        return;
    }
    QCOMPARE(clipboardText(), before);
    if (focusLostFirst) {
        QVERIFY(focus(elsewhere));
        QVERIFY(focus(window));
    }
    QTest::mouseMove(&window, QPoint(50, 50));
    QTRY_VERIFY_WITH_TIMEOUT(window.underMouse(), 60000);
    QCOMPARE(clipboardText(), afterPointer);

    // Once only: what the user copies afterwards stays.
    QGuiApplication::clipboard()->setText(later);
    QTest::mouseMove(&elsewhere, QPoint(10, 10));
    QVERIFY(focus(elsewhere));
    QVERIFY(focus(window));
    QTest::mouseMove(&window, QPoint(60, 60));
    QTRY_VERIFY_WITH_TIMEOUT(window.underMouse(), 60000);
    QCOMPARE(clipboardText(), later);
}

// A copy made during the first focus comes from the user's own click or key,
// which gives it what it needs: the start-up one is not made after it.
void ClipboardCopyTest::copyDuringFirstFocusIsTheLast()
{
    QCursor::setPos(5, 5);
    QWidget window;
    window.setGeometry(300, 300, 200, 100);
    ClipboardCopy clipboard(window, true);
    clipboard.copy(startupId);
    QVERIFY(focus(window));
    clipboard.copy(QStringLiteral("Tf12929a"));
    QTest::mouseMove(&window, QPoint(50, 50));
    QTRY_VERIFY_WITH_TIMEOUT(window.underMouse(), 60000);
    QCOMPARE(clipboardText(), QStringLiteral("Tf12929a"));
}

QTEST_MAIN(ClipboardCopyTest)
#include "tst_clipboardcopy.moc"
