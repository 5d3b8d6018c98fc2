/*
 * Builds PlatesWindow objects in this process, works their child widgets by object name, and
 * compares what they show and store with what is expected. Qt Test runs init() before each test
 * function and each data row, so a case starts with an empty folder, and environment() gives the
 * window its two paths in that folder. Where stored files matter after a close, the window lives
 * in a block of its own and is gone before they are read. Opening catalogues ends in the
 * booksShown signal, which the tests wait for before they read the title.
 */
#include "plateswindow/plateswindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

// The window remembers its own choices in a file of its own, shows the owner
// line and prefix as rv61-plates reads them without ever writing RV61's
// settings file, and can be used by keyboard and screen reader alone.
class PlatesWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startsWithTheCommandsDefaults();
    void remembersItsChoices();
    void bookplateTextsShownNeverWritten_data();
    void bookplateTextsShownNeverWritten();
    void everyActionInAMenuWithAKey_data();
    void everyActionInAMenuWithAKey();
    void everyFocusableControlNamed();
    void accessKeysDistinct();
    void titleAndRecentFiles();
    void catalogueDropped();

private:
    PlatesWindow::Environment environment() const;

    // Held by pointer so that init() can replace it: the old QTemporaryDir removes its folder when
    // it is destroyed, and with it whatever the case before had written.
    std::unique_ptr<QTemporaryDir> m_folder;
};

namespace {

// Finds a widget at any depth by its object name and type. A missing one ends the whole program
// through qFatal, so callers use the result without a null check; QVERIFY could not be used here,
// because it returns from a void function.
template <typename Widget> Widget *child(const QWidget &window, const char *name)
{
    auto *found = window.findChild<Widget *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

// A file that is missing and one that is empty both give an empty array, so a caller that must
// tell them apart also has to ask whether the file exists.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void PlatesWindowTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // Only the settings folder is made. The config folder named in environment() is left out, so a
    // stored preferences file shows that its folder was made along the way.
    QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("rv61")));
}

// Builds the paths afresh at each call from the present m_folder. Two windows made within one case
// therefore share the same files, which is how a second window can find the choices of the first.
PlatesWindow::Environment PlatesWindowTest::environment() const
{
    return {m_folder->filePath(QStringLiteral("rv61")),
            m_folder->filePath(QStringLiteral("config/RV61Plates.ini"))};
}

void PlatesWindowTest::startsWithTheCommandsDefaults()
{
    // Never shown: the values compared below are those the constructor leaves in the widgets when
    // no preferences file exists yet.
    const PlatesWindow window(environment());
    QCOMPARE(window.preferences().sheet, LabelSheet::localeDefault().code);
    QVERIFY(window.sheet());
    // Found as the command finds it: in the label database when it is there.
    QString error;
    const std::optional<LabelSheet> commands =
        LabelDatabase::installed().sheet(LabelSheet::localeDefault().code, error);
    QVERIFY2(commands, qPrintable(error));
    QCOMPARE(window.sheet()->description(), commands->description());
    QCOMPARE(child<QComboBox>(window, "codeBox")->currentData().toString(), QString());
    QCOMPARE(child<QDoubleSpinBox>(window, "offsetXBox")->value(), 0.0);
    QCOMPARE(child<QDoubleSpinBox>(window, "offsetYBox")->value(), 0.0);
    QVERIFY(!child<QCheckBox>(window, "outlineBox")->isChecked());
    QCOMPARE(child<QSpinBox>(window, "startAtBox")->value(), 1);
    // Labels are counted from 1, so the highest start position equals the number of labels on the
    // sheet: on a sheet of 24, position 24 is the last.
    QCOMPARE(child<QSpinBox>(window, "startAtBox")->maximum(),
             LabelSheet::localeDefault().labelsPerSheet());
}

void PlatesWindowTest::remembersItsChoices()
{
    {
        // This block ends the first window's life before the file is looked for and before a
        // second window reads it.
        PlatesWindow window(environment());
        child<QComboBox>(window, "codeBox")->setCurrentIndex(1);
        child<QDoubleSpinBox>(window, "offsetXBox")->setValue(1.5);
        // A negative value with two decimals: it would come back changed if the sign or the second
        // decimal were lost on the way through the file.
        child<QDoubleSpinBox>(window, "offsetYBox")->setValue(-0.25);
        child<QCheckBox>(window, "outlineBox")->setChecked(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.close();
    }
    QVERIFY(QFileInfo::exists(environment().preferencesFile));
    // Nothing of RV61's: its settings file is never made.
    QVERIFY(QDir(environment().settingsFolder).isEmpty());
    const PlatesWindow again(environment());
    QCOMPARE(child<QComboBox>(again, "codeBox")->currentData().toString(), QStringLiteral("qr"));
    QCOMPARE(child<QDoubleSpinBox>(again, "offsetXBox")->value(), 1.5);
    QCOMPARE(child<QDoubleSpinBox>(again, "offsetYBox")->value(), -0.25);
    QVERIFY(child<QCheckBox>(again, "outlineBox")->isChecked());
    QCOMPARE(again.preferences().code, QStringLiteral("qr"));
}

void PlatesWindowTest::bookplateTextsShownNeverWritten_data()
{
    QTest::addColumn<QByteArray>("file"); // empty for none
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("source");
    QTest::newRow("no file") << QByteArray()
                             << "From the library of Quorbin (the default placeholder)"
                             << "Catalog ID: LMV318-"
                             << "The defaults: there is no RV61ini.txt in";
    // The value has two blanks before it and one after, and the expected owner line has neither,
    // so the blanks around a value must be trimmed.
    QTest::newRow("the user's")
        << QByteArray("[BookPlate]\r\nFirstLine=  Ex libris A. Reader \r\nPrefixSecondLine=AR-\r\n")
        << "Ex libris A. Reader"
        << "AR-"
        << "From ";
    // The bytes e8 and e9 are è and é in Windows-1252 but are not valid UTF-8 where they stand, so
    // reading the file as UTF-8 would spoil the name. The section and key are in lower case here
    // and must still match, and the prefix, which the file does not give, keeps its default.
    QTest::newRow("Windows-1252 bytes")
        << QByteArray("[bookplate]\r\nfirstline=Biblioth\xe8que de Zo\xe9\r\n")
        << QString::fromUtf8("Bibliothèque de Zoé") << "Catalog ID: LMV318-"
        << "From ";
}

void PlatesWindowTest::bookplateTextsShownNeverWritten()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, owner);
    QFETCH(QString, prefix);
    QFETCH(QString, source);
    const QString path = environment().settingsFolder + QStringLiteral("/RV61ini.txt");
    // The QFile closes at the end of this block, so the bytes are on disk and the file's time is
    // settled before that time is read below.
    if (!file.isEmpty()) {
        QFile settings(path);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(file);
    }
    // For a missing file this is an invalid QDateTime. Invalid ones compare equal, so the last
    // check of the test holds for the row without a file as well.
    const QDateTime written = QFileInfo(path).lastModified();
    {
        // The window is shown, closed and destroyed before the file is compared, so a write at any
        // of these moments would be caught.
        PlatesWindow window(environment());
        QCOMPARE(child<QLabel>(window, "ownerLine")->text(), owner);
        QCOMPARE(child<QLabel>(window, "prefix")->text(), prefix);
        const QString note = child<QLabel>(window, "textsNote")->text();
        // Only the start and the end of the note are fixed; the part between them may vary with
        // the temporary folder.
        QVERIFY2(note.startsWith(source), qPrintable(note));
        QVERIFY2(note.endsWith(QStringLiteral(
                     "They are changed by editing RV61ini.txt while RV61 is not running.")),
                 qPrintable(note));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.close();
    }
    QCOMPARE(contentsOf(path), file);
    // Needed beside the comparison of contents, which would also pass if an empty file had been
    // created where there was none.
    QCOMPARE(QFileInfo::exists(path), !file.isEmpty());
    QCOMPARE(QFileInfo(path).lastModified(), written);
}

void PlatesWindowTest::everyActionInAMenuWithAKey_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("shortcut");
    // Standard keys take the platform's own binding, while export and sheet have fixed ones,
    // Ctrl+E and Ctrl+L.
    QTest::newRow("open") << "openAction" << QKeySequence(QKeySequence::Open);
    QTest::newRow("export") << "exportPdfAction" << QKeySequence(Qt::CTRL | Qt::Key_E);
    QTest::newRow("print") << "printAction" << QKeySequence(QKeySequence::Print);
    QTest::newRow("quit") << "quitAction" << QKeySequence(QKeySequence::Quit);
    QTest::newRow("sheet") << "chooseSheetAction" << QKeySequence(Qt::CTRL | Qt::Key_L);
}

void PlatesWindowTest::everyActionInAMenuWithAKey()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, shortcut);
    const PlatesWindow window(environment());
    const auto *found = window.findChild<QAction *>(action);
    QVERIFY(found);
    QCOMPARE(found->shortcut(), shortcut);
    // The ampersand marks the access key: the letter after it is underlined and chooses the entry
    // while its menu is open.
    QVERIFY2(found->text().contains(u'&'), qPrintable(found->text()));
    bool inMenu = false;
    // findChildren searches at every depth, so an action that sits in a submenu counts as being in
    // a menu too.
    for (const QMenu *menu : window.menuBar()->findChildren<QMenu *>()) {
        // The cast is only for contains(), whose list holds non-const pointers; the action is not
        // changed.
        inMenu = inMenu || menu->actions().contains(const_cast<QAction *>(found));
        QVERIFY2(menu->title().contains(u'&'), qPrintable(menu->title()));
    }
    QVERIFY(inMenu);
    // No two entries of one menu share an access key.
    for (const QMenu *menu : window.menuBar()->findChildren<QMenu *>()) {
        // A new set for each menu, since the same letter may serve in two different menus.
        QSet<QChar> keys;
        for (const QAction *entry : menu->actions()) {
            const qsizetype amp = entry->text().indexOf(u'&');
            if (entry->isSeparator() || amp < 0)
                continue;
            // Compared in lower case because access keys ignore case: "&Print" and "Ex&port" would
            // both give p and fail here.
            const QChar key = entry->text().at(amp + 1).toLower();
            QVERIFY2(!keys.contains(key), qPrintable(menu->title() + ": " + entry->text()));
            keys.insert(key);
        }
    }
}

namespace {

// Walks the accessibility tree depth first and appends the nodes that can take the focus. A combo
// box is itself collected before the walk stops at it. The interfaces belong to Qt, so the list
// only borrows them.
void collectFocusable(QAccessibleInterface *node, QList<QAccessibleInterface *> &found)
{
    if (node->state().focusable)
        found += node;
    // A combo box's list is its own, named by its items.
    if (node->role() == QAccessible::ComboBox)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        collectFocusable(node->child(i), found);
}

} // namespace

// Each control that takes the focus has a name of its own, and Tab reaches it.
void PlatesWindowTest::everyFocusableControlNamed()
{
    PlatesWindow window(environment());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<QAccessibleInterface *> found;
    collectFocusable(QAccessible::queryAccessibleInterface(&window), found);
    // Guards against a walk that finds next to nothing, with which the loop below would pass
    // without checking much.
    QVERIFY(found.size() >= 6);
    QSet<QString> names;
    // Faults are gathered and reported together at the end, so one run names all the controls
    // concerned.
    QStringList faults;
    for (QAccessibleInterface *control : std::as_const(found)) {
        const QString name = control->text(QAccessible::Name);
        // An accessible node need not have a QObject behind it; such a node is described by the
        // number of its role.
        const QString objectName = control->object()
                                       ? control->object()->metaObject()->className() +
                                             QStringLiteral(" ") + control->object()->objectName()
                                       : QStringLiteral("role %1").arg(control->role());
        if (name.isEmpty())
            faults += objectName + QStringLiteral(" has no name");
        if (names.contains(name))
            faults += objectName + QStringLiteral(" shares the name ") + name;
        names.insert(name);
        const auto *widget = qobject_cast<QWidget *>(control->object());
        // The & binds before the &&, so this tests the Tab bit of the policy. Widgets that take
        // the focus by click alone are passed over, and so are nodes without a widget, for which
        // the cast gives null.
        if (widget && widget->focusPolicy() & Qt::TabFocus) {
            // Reachable by Tab from the window's first control.
            bool reached = false;
            QWidget *next = window.nextInFocusChain();
            // The focus chain is a ring, so a widget missing from it would never end the search;
            // the limit of 200 steps does.
            for (int steps = 0; steps < 200 && !reached; ++steps, next = next->nextInFocusChain())
                reached = next == widget;
            if (!reached)
                faults += objectName + QStringLiteral(" is not in the tab order");
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// Alt with a letter reaches one control or menu only.
void PlatesWindowTest::accessKeysDistinct()
{
    const PlatesWindow window(environment());
    QMap<QChar, QStringList> owners;
    // Files the text under the letter after its first ampersand, in lower case. Text without an
    // ampersand, or with one only at its very end, adds nothing.
    const auto note = [&](const QString &text, const QString &owner) {
        const qsizetype amp = text.indexOf(u'&');
        if (amp >= 0 && amp + 1 < text.size())
            owners[text.at(amp + 1).toLower()] += owner;
    };
    // Direct children only: a submenu's access key works inside its open parent menu and does not
    // compete with the window's own.
    for (const QMenu *menu : window.menuBar()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        note(menu->title(), menu->title());
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        // A label's access key moves the focus to its buddy, so a label without one claims no key.
        if (label->buddy())
            note(label->text(), label->text());
    }
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>())
        note(button->text(), button->text());
    QStringList clashes;
    for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
        // A menu "&File" and a button "&Find" would both be filed under f and reported as "f:
        // &File, &Find".
        if (it->size() > 1)
            clashes += QStringLiteral("%1: %2").arg(it.key()).arg(it->join(QStringLiteral(", ")));
    }
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(u'\n')));
    // Shows that keys were really collected; with an empty map no clash could be found.
    QVERIFY(owners.size() >= 14);
}

void PlatesWindowTest::titleAndRecentFiles()
{
    PlatesWindow window(environment());
    QCOMPARE(window.windowTitle(), QStringLiteral("RV61 Plates"));
    QStringList files;
    // Copies under new names, so that the titles below can come only from the files opened here:
    // catalogue.csv becomes more.csv and books.xlsx becomes last.xlsx.
    for (const auto &[from, name] : {std::pair{RV61_FIXTURES "/books.ods", "books.ods"},
                                     std::pair{RV61_CATALOGUES "/catalogue.csv", "more.csv"},
                                     std::pair{RV61_FIXTURES "/books.xlsx", "last.xlsx"}}) {
        files += m_folder->filePath(QString::fromLatin1(name));
        QVERIFY(QFile::copy(QString::fromLatin1(from), files.last()));
    }
    // The spy is connected before anything is opened. Each wait() counts only signals sent after
    // it begins, so the test relies on booksShown coming from the event loop and not from within
    // openCatalogues().
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    window.openCatalogues(files.mid(0, 1));
    QVERIFY(shown.wait(120000));
    QCOMPARE(window.windowTitle(), QString::fromUtf8("books.ods — RV61 Plates"));
    // The two remaining files in one call: the title names the first and counts the rest, here 1.
    window.openCatalogues(files.mid(1));
    QVERIFY(shown.wait(120000));
    QCOMPARE(window.windowTitle(), QString::fromUtf8("more.csv and 1 more — RV61 Plates"));
    const auto *recent = child<QMenu>(window, "recentMenu");
    QStringList shownFiles;
    for (const QAction *entry : recent->actions())
        shownFiles += entry->text();
    // The latest call comes first with its files in the order given, then the older file: indexes
    // 1, 2, 0. The digit after each ampersand is the entry's access key.
    QCOMPARE(shownFiles,
             (QStringList{QStringLiteral("&1 ") + files.at(1), QStringLiteral("&2 ") + files.at(2),
                          QStringLiteral("&3 ") + files.at(0)}));
    // Remembered at once, not only at a close.
    const QSettings stored(environment().preferencesFile, QSettings::IniFormat);
    QCOMPARE(WindowPreferences::readFrom(stored).recentFiles,
             (QStringList{files.at(1), files.at(2), files.at(0)}));
    // The third entry is books.ods, so the title must return to the one seen after the first
    // opening.
    recent->actions().at(2)->trigger();
    QVERIFY(shown.wait(120000));
    QCOMPARE(window.windowTitle(), QString::fromUtf8("books.ods — RV61 Plates"));
}

// A file dropped from a file manager opens as Ctrl+O opens it.
void PlatesWindowTest::catalogueDropped()
{
    PlatesWindow window(environment());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The drag events keep only a pointer to this data, so it has to outlive both of them.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral(RV61_FIXTURES "/books.ods"))});
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    const QPoint centre = window.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // In a real drag, a widget that refuses the enter event gets no drop. sendEvent() would
    // deliver the drop regardless, so the acceptance is checked on its own.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(centre, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QVERIFY(shown.wait(120000));
    QCOMPARE(window.windowTitle(), QString::fromUtf8("books.ods — RV61 Plates"));
    // value(0) gives an empty string for an empty list, so a file that was not remembered fails
    // the comparison instead of reading past the end.
    QCOMPARE(window.preferences().recentFiles.value(0), QStringLiteral(RV61_FIXTURES "/books.ods"));
}

// Supplies a main() that creates the application object before the tests run, which widgets need.
// The include after it brings in the moc output for a Q_OBJECT class declared in a source file.
QTEST_MAIN(PlatesWindowTest)
#include "tst_plateswindow.moc"
