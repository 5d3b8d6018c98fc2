// The cost of one book ID recompute, of one user event end to end (a click
// on a day button, from the mouse event to the new ID on the clipboard), and
// of the settings write of one close.
// Run under a real X server by bench/run.sh, so that the clipboard is the
// X clipboard the program writes at every change.

#include "app/rv61u1.h"
#include "bookid/bookid.h"
#include "bookplates/printtarget.h"
#include "settings/inifile.h"
#include "settings/programsettings.h"
#include "settings/settingsfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class EventCostBench : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recompute();
    void dayClick();
    void settingsClose();
    void cleanupTestCase();

private:
    QRadioButton *dayUnitsButton(int units) const;
    void clickDayUnits(int units);

    QTemporaryDir m_settingsFolder;
    std::unique_ptr<TRV61f1> m_window;
};

void EventCostBench::initTestCase()
{
    QVERIFY(m_settingsFolder.isValid());
    QFile settings(SettingsFolder::fileIn(m_settingsFolder.path()));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[WindowPosnEtc]\r\nLeft=20\r\nTop=20\r\nWidth=590\r\nHeight=515\r\n\r\n"
                   "[BookPlate]\r\nFirstLine=From the library of Quorbin\r\n"
                   "PrefixSecondLine=Catalog ID: LMV318-\r\n");
    settings.close();

    const QString folder = m_settingsFolder.path();
    m_window = std::make_unique<TRV61f1>(TRV61f1::Environment{
        [folder] { return folder; }, []() -> std::unique_ptr<PrintTarget> { return nullptr; }});
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hf12101a"));
}

// The computation alone: the ID and its check character from the five inputs.
void EventCostBench::recompute()
{
    const BookIdInputs inputs{20, QStringLiteral("12"), 0, 1, QStringLiteral("a")};
    BookId id;
    QBENCHMARK
    {
        id = composeBookId(inputs, checkAlphabet, quint8(checkAlphabet.size()));
    }
    QCOMPARE(id.clipboardText(), QStringLiteral("hf12101a"));
}

// Each click picks another day, so each one changes the ID; every click is
// checked to have put its ID on the clipboard before the timed runs. The
// timed loop never returns to the event loop, so the labels one click changed
// are painted by the next click's own synchronous repaint (a button repaints
// itself on press and release): each iteration also carries the repaint that
// the event loop would do right after a click.
void EventCostBench::dayClick()
{
    for (const int units : {2, 3, 2}) {
        clickDayUnits(units);
        const QString held = QGuiApplication::clipboard()->text();
        QVERIFY2(held.size() == 8 && held.endsWith(QStringLiteral("f1210%1a").arg(units)),
                 qPrintable(held));
    }
    int units = 2;
    QBENCHMARK
    {
        units = units == 2 ? 3 : 2;
        clickDayUnits(units);
    }
    QVERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("f1210%1a").arg(units)));
}

// What a close does to the settings file: open it (read under its lock), then
// write the six keys, each write rewriting the whole file on disk.
void EventCostBench::settingsClose()
{
    const QString path = SettingsFolder::fileIn(m_settingsFolder.path());
    const ProgramSettings settings;
    QBENCHMARK
    {
        IniFile file;
        QVERIFY2(file.open(path) && settings.writeTo(file), qPrintable(file.errorString()));
    }
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().startsWith("[WindowPosnEtc]\r\nLeft=20\r\n"));
}

void EventCostBench::cleanupTestCase()
{
    m_window.reset();
}

QRadioButton *EventCostBench::dayUnitsButton(int units) const
{
    return m_window->findChild<QRadioButton *>(QStringLiteral("rbDayUnits%1").arg(units));
}

void EventCostBench::clickDayUnits(int units)
{
    QTest::mouseClick(dayUnitsButton(units), Qt::LeftButton);
}

QTEST_MAIN(EventCostBench)
#include "bench_events.moc"
