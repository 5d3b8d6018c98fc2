#include "tests/support/windowdriver.h"

#include <QAccessible>

// A screen reader user can tell every control apart: each control that can
// take the focus has a name of its own, given in the form, that says what it
// is for.
class AccessibleNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void everyFocusableControlNamed();
    void namesSayWhatFor_data();
    void namesSayWhatFor();
};

namespace {

struct Focusable
{
    QString objectName;
    QString accessibleName;
};

void collectFocusable(QAccessibleInterface *node, QList<Focusable> &found)
{
    if (node->state().focusable) {
        const QObject *object = node->object();
        found.append({object ? object->objectName() : QString(), node->text(QAccessible::Name)});
    }
    for (int i = 0; i < node->childCount(); ++i)
        collectFocusable(node->child(i), found);
}

} // namespace

void AccessibleNamesTest::everyFocusableControlNamed()
{
    const WindowDriver driver;
    QList<Focusable> found;
    collectFocusable(QAccessible::queryAccessibleInterface(driver.window()), found);

    QStringList faults;
    QSet<QString> names;
    for (const Focusable &control : found) {
        const auto *widget = driver.window()->findChild<QWidget *>(control.objectName);
        if (control.accessibleName.isEmpty())
            faults.append(control.objectName + QStringLiteral(" has no name"));
        else if (!widget || widget->accessibleName().isEmpty())
            faults.append(control.objectName + QStringLiteral(" is named only by its caption"));
        if (names.contains(control.accessibleName))
            faults.append(control.objectName + QStringLiteral(" shares the name ") +
                          control.accessibleName);
        names.insert(control.accessibleName);
    }
    // Quit, Up, Down, 26 radio buttons, 10 serial buttons, Add, Print,
    // Clear memo, three edits and the list.
    QCOMPARE(found.size(), 46);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void AccessibleNamesTest::namesSayWhatFor_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");

    QTest::newRow("rbDayUnits3") << "x3"
                                 << "Day of month, units digit 3";
    QTest::newRow("rbDayTens2") << "2x"
                                << "Day of month, tens digit 2";
    QTest::newRow("buCentUp") << "Up"
                              << "Century up";
    QTest::newRow("buCentDown") << "Down"
                                << "Century down";
    QTest::newRow("rbJly") << "Jly"
                           << "Month July";
    QTest::newRow("buY1") << "x"
                          << "Serial letter x, for special cases";
    QTest::newRow("eLSDYear") << QString() << "Last two digits of year";
}

// The name is what the reader hears; the caption on screen stays as it was.
void AccessibleNamesTest::namesSayWhatFor()
{
    QFETCH(QString, caption);
    QFETCH(QString, name);

    const WindowDriver driver;
    QWidget *control = driver.control(QTest::currentDataTag());
    QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), name);
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        QCOMPARE(button->text(), caption);
}

QTEST_MAIN(AccessibleNamesTest)
#include "tst_accessiblenames.moc"
