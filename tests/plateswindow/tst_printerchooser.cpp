#include "plateswindow/printerchooser.h"
#include "tests/support/fakeippserver.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace std::chrono_literals;

// The print dialog over a print server of the test's own: the server's list
// comes off the window's thread with the default first, and a server that
// never answers or is away is said in the print client's words, while the
// default printer and a name typed meanwhile can still be chosen.
class PrinterChooserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listedOffTheWindowsThread_data();
    void listedOffTheWindowsThread();

private:
    QTemporaryDir m_folder;
};

namespace {

// Short, so that a server that never answers is told soon; long enough that
// a busy machine never keeps the test's own server from its events that long.
constexpr auto deadline = 3000ms;

QStringList itemsOf(const QComboBox &box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items += box.itemText(i) + u'=' + box.itemData(i).toString();
    return items;
}

} // namespace

void PrinterChooserTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // No client.conf, lpoptions or environment of this machine is used.
    qputenv("CUPS_SERVERROOT", QFile::encodeName(m_folder.filePath(QStringLiteral("client"))));
    qputenv("HOME", QFile::encodeName(m_folder.path()));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
}

void PrinterChooserTest::listedOffTheWindowsThread_data()
{
    QTest::addColumn<int>("silent"); // the operation never answered, or 0
    QTest::addColumn<bool>("away");
    QTest::addColumn<QString>("typed"); // before the list comes
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("chosen");

    const QStringList named{"The default printer=", "hall=hall"};
    const QString unanswered = QStringLiteral(
        "took the connection but did not answer within 3 seconds, so its printers are not listed.");
    QTest::newRow("the server's list, the default first")
        << 0 << false << QString()
        << QStringList{"fake — The test's own (the default printer)=", "hall=hall"}
        << QStringLiteral("1 printer(s) of the print server at") << QString();
    QTest::newRow("a name typed meanwhile stays")
        << 0 << false << QStringLiteral("office/duplex")
        << QStringList{"fake — The test's own (the default printer)=", "hall=hall"}
        << QStringLiteral("1 printer(s)") << QStringLiteral("office/duplex");
    QTest::newRow("a server that never answers the list")
        << FakeIppServer::cupsGetPrinters << false << QStringLiteral("hall") << named << unanswered
        << QStringLiteral("hall");
    QTest::newRow("a server that never answers which is the default")
        << FakeIppServer::cupsGetDefault << false << QString() << named << unanswered << QString();
    QTest::newRow("a server away")
        << 0 << true << QString() << named
        << QStringLiteral("The print system (CUPS) cannot be reached at") << QString();
}

void PrinterChooserTest::listedOffTheWindowsThread()
{
    QFETCH(int, silent);
    QFETCH(bool, away);
    QFETCH(QString, typed);
    QFETCH(QStringList, items);
    QFETCH(QString, state);
    QFETCH(QString, chosen);
    const QString socket = m_folder.filePath(QStringLiteral("fake.sock"));
    // Served on this thread's events, which go on while the dialog waits.
    std::optional<FakeIppServer> fake;
    if (!away) {
        fake.emplace(socket, FakeIppServer::Document::Take);
        QVERIFY(fake->isListening());
        if (silent != 0)
            fake->silentOperations = {silent};
    }
    const auto removeSocket = qScopeGuard([&] { QFile::remove(socket); });
    qputenv("CUPS_SERVER", QFile::encodeName(socket));

    QThreadPool pool;
    QElapsedTimer clock;
    clock.start();
    PrinterChooser chooser(&pool, {QStringLiteral("hall")}, nullptr, deadline);
    QSignalSpy shown(&chooser, &PrinterChooser::listShown);
    chooser.show();
    // Open and usable before a silent server's deadline: it is asked on
    // another thread.
    QVERIFY2(clock.elapsed() < deadline.count(), qPrintable(QString::number(clock.elapsed())));
    auto *box = chooser.findChild<QComboBox *>(QStringLiteral("printerBox"));
    QVERIFY(box->isEnabled());
    QCOMPARE(box->itemText(0), QStringLiteral("The default printer"));
    if (!typed.isEmpty()) {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), typed);
    }
    // The answer is taken on this thread's events, which have not run yet.
    QVERIFY(!chooser.listed());
    QVERIFY(shown.wait(60000));
    QVERIFY(chooser.listed());
    QCOMPARE(itemsOf(*box), items);
    const QString said = chooser.findChild<QLabel *>(QStringLiteral("printerListState"))->text();
    QVERIFY2(said.contains(state) && (away || said.contains(socket)), qPrintable(said));
    QCOMPARE(chooser.chosenPrinter(), chosen);
    if (silent != 0)
        QVERIFY(fake->operations().contains(silent));
}

QTEST_MAIN(PrinterChooserTest)
#include "tst_printerchooser.moc"
