#include "platformchoice.h"

#include <QTest>

class PlatformChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void platformFor_data();
    void platformFor();
    void applySetsTheVariableOnlyWhenUnset_data();
    void applySetsTheVariableOnlyWhenUnset();
    void cleanup();

private:
    const QByteArray m_original = qgetenv("QT_QPA_PLATFORM");
};

void PlatformChoiceTest::platformFor_data()
{
    QTest::addColumn<QByteArray>("userChoice");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("no choice: X11, else Wayland") << QByteArray() << QByteArray("xcb;wayland");
    QTest::newRow("Wayland kept") << QByteArray("wayland") << QByteArray("wayland");
    QTest::newRow("X11 kept") << QByteArray("xcb") << QByteArray("xcb");
    QTest::newRow("a list kept") << QByteArray("wayland;xcb") << QByteArray("wayland;xcb");
    QTest::newRow("headless kept") << QByteArray("offscreen") << QByteArray("offscreen");
    QTest::newRow("options kept") << QByteArray("xcb:nograb") << QByteArray("xcb:nograb");
}

void PlatformChoiceTest::platformFor()
{
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, expected);
    QCOMPARE(PlatformChoice::platformFor(userChoice), expected);
}

void PlatformChoiceTest::applySetsTheVariableOnlyWhenUnset_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unset") << false << QByteArray() << QByteArray("xcb;wayland");
    QTest::newRow("set empty") << true << QByteArray("") << QByteArray("xcb;wayland");
    QTest::newRow("set by the user") << true << QByteArray("wayland") << QByteArray("wayland");
}

void PlatformChoiceTest::applySetsTheVariableOnlyWhenUnset()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    if (set)
        qputenv("QT_QPA_PLATFORM", before);
    else
        qunsetenv("QT_QPA_PLATFORM");
    PlatformChoice::apply();
    QVERIFY(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), after);
}

void PlatformChoiceTest::cleanup()
{
    qputenv("QT_QPA_PLATFORM", m_original);
}

QTEST_GUILESS_MAIN(PlatformChoiceTest)
#include "tst_platformchoice.moc"
