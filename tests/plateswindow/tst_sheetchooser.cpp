/*
 * Checks SheetChooser against two references: the output of the rv61-plates program for searches,
 * and LabelDatabase and LabelSheet for the sheet a name stands for. One database is loaded before
 * the first test and shared, read-only, by the choosers, while each case makes its own chooser.
 * The tests set its search field, table selection or number boxes and then read chosenName(),
 * chosenSheet() and the OK button straight away, without waiting for events, so they need the
 * chooser to follow its widgets at once.
 */
#include "plateswindow/sheetchooser.h"
#include "plateswindow/sheetlistmodel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// The chooser finds what rv61-plates --list-labels finds, keeps the sheets it
// cannot draw in the list with the reason, and gives the --labels name of
// the sheet chosen, from the database or by its numbers.
class SheetChooserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void searchFindsWhatListLabelsFinds_data();
    void searchFindsWhatListLabelsFinds();
    void typingNarrowsTheTable();
    void undrawableSheetsListedWithTheirReason();
    void startsOnTheCurrentSheetUnderItsName();
    void choosingARowNamesItsSheet();
    void numbersNameTheSheet_data();
    void numbersNameTheSheet();
    void startsOnNumbersGiven();

private:
    // Loaded once in initTestCase() and handed to each chooser. It is const, so no test can alter
    // what the next one sees.
    std::shared_ptr<const LabelDatabase> m_database;
    // A member and not a local, because HOME points into this folder for the whole run and the
    // folder is removed when the object is destroyed.
    QTemporaryDir m_home;
};

namespace {

// The model of this view holds only the rows that pass the search, so its row numbers are not
// those of SheetListModel. Tests go from one to the other by way of the sheet's name.
QTableView *tableOf(const SheetChooser &chooser)
{
    return chooser.findChild<QTableView *>(QStringLiteral("sheets"));
}

// Whether this button is enabled is how the tests see that a choice would be accepted.
QPushButton *okOf(const SheetChooser &chooser)
{
    return chooser.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
}

// The leading columns of a --list-labels line, as the command pads them.
QString listedKey(const LabelDatabase::Template &entry)
{
    // leftJustified() pads to 12 characters but does not cut, so a longer brand or part stays
    // whole. For Zweckform 3474 it adds 3 blanks and 8, which with the two separators makes a key
    // of 26 characters.
    return entry.brand.leftJustified(12) + u' ' + entry.part.leftJustified(12) + u' ';
}

} // namespace

void SheetChooserTest::initTestCase()
{
    // The user's own templates would differ from machine to machine.
    QVERIFY(m_home.isValid());
    // Set before the database is loaded, so that loading already sees the empty home. A child
    // process inherits the environment, so rv61-plates runs with the same home as the chooser.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
    m_database = std::make_shared<const LabelDatabase>(LabelDatabase::installed());
    // When initTestCase() fails, Qt Test runs none of the tests, so missing label data is reported
    // once and by its cause.
    QVERIFY2(m_database->templates().size() > 1000, "glabels-data is not installed");
}

void SheetChooserTest::searchFindsWhatListLabelsFinds_data()
{
    QTest::addColumn<QString>("search");
    QTest::newRow("a brand, in another case") << "AVERY";
    QTest::newRow("a part") << "L7160";
    QTest::newRow("brand and paper") << "avery a4";
    QTest::newRow("words of the description") << "address labels";
    QTest::newRow("a brand of two words") << "best office";
    QTest::newRow("a word inside another") << "round";
    // The program is given the two words herma and A4, while the chooser gets this text with all
    // its blanks and must find the same sheets.
    QTest::newRow("blanks around and between") << "  herma   A4 ";
    QTest::newRow("nothing matches") << "nosuchsheetanywhere";
}

void SheetChooserTest::searchFindsWhatListLabelsFinds()
{
    QFETCH(QString, search);
    QStringList arguments{QStringLiteral("--list-labels")};
    // Each word becomes an argument of its own, as a shell would pass it, and runs of blanks leave
    // no empty arguments.
    arguments += search.split(u' ', Qt::SkipEmptyParts);
    QProcess command;
    command.start(QStringLiteral(RV61_PLATES_PROGRAM), arguments);
    QVERIFY(command.waitForFinished(120000));
    // 1 when no sheet matches, with no table.
    QVERIFY(command.exitStatus() == QProcess::NormalExit && command.exitCode() <= 1);
    QStringList lines;
    for (const QString &line : QString::fromUtf8(command.readAllStandardOutput()).split(u'\n')) {
        if (line.isEmpty())
            break; // the sheets left out of the database follow
        // The heading line is skipped, leaving one line for each sheet found.
        if (!line.startsWith(QStringLiteral("BRAND ")))
            lines += line;
    }
    SheetChooser chooser(m_database, QStringLiteral("3474"));
    chooser.findChild<QLineEdit *>(QStringLiteral("search"))->setText(search);
    const QAbstractItemModel *shown = tableOf(chooser)->model();
    const auto *sheets = chooser.findChild<SheetListModel *>();
    QStringList found;
    for (int row = 0; row < shown->rowCount(); ++row) {
        // The visible row gives the name, and rowOf() turns that into the row of the full list,
        // where the brand and part are read.
        const QString name = shown->index(row, 0).data(SheetListModel::NameRole).toString();
        found += listedKey(sheets->entry(sheets->rowOf(name)));
    }
    // Compared before the loop, which uses one index for both lists and would otherwise run past
    // the shorter one.
    QCOMPARE(found.size(), lines.size());
    // Line is compared with line, so the order has to agree as well as the set of sheets. Only the
    // leading brand and part are compared, not the columns after them.
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(found.at(i)),
                 qPrintable(lines.at(i) + " / " + found.at(i)));
}

void SheetChooserTest::typingNarrowsTheTable()
{
    SheetChooser chooser(m_database, QStringLiteral("3474"));
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    auto *search = chooser.findChild<QLineEdit *>(QStringLiteral("search"));
    const QAbstractItemModel *shown = tableOf(chooser)->model();
    // With an empty search no row is filtered out, so this count also serves as the total in the
    // text checked below.
    const int all = shown->rowCount();
    QCOMPARE(all, int(m_database->templates().size()));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("zweckform"));
    const int brand = shown->rowCount();
    // Some rows must stay and some must go; a filter that did nothing, or that hid everything,
    // would fail.
    QVERIFY(brand > 0 && brand < all);
    // Typed after the text already there, so the search is now "zweckform 3474", and both words
    // together must leave fewer rows than the brand alone.
    QTest::keyClicks(search, QStringLiteral(" 3474"));
    QVERIFY(shown->rowCount() >= 1 && shown->rowCount() < brand);
    for (int row = 0; row < shown->rowCount(); ++row) {
        QCOMPARE(shown->index(row, SheetListModel::Brand).data().toString().toLower(),
                 QStringLiteral("zweckform"));
    }
    const QString found = chooser.findChild<QLabel *>(QStringLiteral("foundCount"))->text();
    QCOMPARE(found, QStringLiteral("%1 of %2").arg(shown->rowCount()).arg(all));
    search->clear();
    QCOMPARE(shown->rowCount(), all);
}

// A round sheet is listed, says why it is not drawn in the database's words,
// and cannot be chosen.
void SheetChooserTest::undrawableSheetsListedWithTheirReason()
{
    SheetChooser chooser(m_database, QStringLiteral("3474"));
    chooser.findChild<QLineEdit *>(QStringLiteral("search"))->setText(QStringLiteral("round"));
    QTableView *table = tableOf(chooser);
    const QAbstractItemModel *shown = table->model();
    // -1 stands for none found. The loop stops at the first row that cannot be drawn, as the
    // search may also match sheets that can.
    int round = -1;
    for (int row = 0; row < shown->rowCount() && round < 0; ++row) {
        if (!shown->index(row, 0).data(SheetListModel::DrawableRole).toBool())
            round = row;
    }
    QVERIFY(round >= 0);
    const QString name = shown->index(round, 0).data(SheetListModel::NameRole).toString();
    QString error;
    // This lookup does two jobs: it confirms that the database refuses the sheet, and it fills
    // error with the reason that the table and the message are compared with.
    QVERIFY(!m_database->sheet(name, error));
    QCOMPARE(shown->index(round, SheetListModel::Note).data().toString(),
             QStringLiteral("not drawn: ") + error);
    QCOMPARE(shown->index(round, SheetListModel::Labels).data().toString(), QStringLiteral("-"));
    QVERIFY(!shown->index(round, 0).data(Qt::DecorationRole).isNull());
    // Checked before the selection moves, so that the disabled button below is known to result
    // from choosing this row and not from the search.
    QVERIFY(okOf(chooser)->isEnabled());
    // Sets the current index and selects the whole row, as a click on the row would.
    table->selectionModel()->setCurrentIndex(
        shown->index(round, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QVERIFY(!chooser.chosenSheet());
    QVERIFY(!okOf(chooser)->isEnabled());
    QCOMPARE(chooser.findChild<QLabel *>(QStringLiteral("error"))->text(),
             QStringLiteral("Cannot be drawn: ") + error);
}

// rv61-plates' default keeps its own name, so that the window's choice and
// the command's are the same words.
void SheetChooserTest::startsOnTheCurrentSheetUnderItsName()
{
    SheetChooser chooser(m_database, QStringLiteral("3474"));
    // The name comes back as it was given, without a brand, unlike the name of a row chosen from
    // the table, which has the brand before the part.
    QCOMPARE(chooser.chosenName(), QStringLiteral("3474"));
    QVERIFY(chooser.chosenSheet());
    QCOMPARE(chooser.chosenSheet()->labelsPerSheet(), 24);
    QVERIFY(chooser.findChild<QRadioButton *>(QStringLiteral("fromDatabase"))->isChecked());
    const QModelIndex current = tableOf(chooser)->selectionModel()->currentIndex();
    QVERIFY(current.isValid());
    // The current index may be in any column, so the part is read from the Part column of the same
    // row.
    QCOMPARE(current.sibling(current.row(), SheetListModel::Part).data().toString(),
             QStringLiteral("3474"));
    QVERIFY(okOf(chooser)->isEnabled());
}

void SheetChooserTest::choosingARowNamesItsSheet()
{
    SheetChooser chooser(m_database, QStringLiteral("3474"));
    chooser.findChild<QLineEdit *>(QStringLiteral("search"))->setText(QStringLiteral("L7160"));
    QTableView *table = tableOf(chooser);
    // Makes sure that row 0 exists before it is selected.
    QVERIFY(table->model()->rowCount() >= 1);
    table->selectionModel()->setCurrentIndex(table->model()->index(0, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    const QString name = chooser.chosenName();
    // The blank before L7160 shows that something precedes the part in the name, so the part alone
    // would not pass.
    QVERIFY2(name.endsWith(QStringLiteral(" L7160")), qPrintable(name));
    QString error;
    const std::optional<LabelSheet> sheet = m_database->sheet(name, error);
    QVERIFY2(sheet, qPrintable(error));
    // The chooser's sheet must be the one the database gives for the same name, so the name can be
    // handed on without changing the sheet.
    QCOMPARE(chooser.chosenSheet()->description(), sheet->description());
    QCOMPARE(chooser.chosenSheet()->labelsPerSheet(), 21);
}

void SheetChooserTest::numbersNameTheSheet_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("letter");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<bool>("touching");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    // Three labels of 70 mm take exactly the 210 mm width of A4, and eight of 37 mm take 296 of
    // its 297 mm, so a sheet that just fits is accepted.
    QTest::newRow("centred, touching")
        << 3 << 8 << 70.0 << false << true << true << "3x8:70x37mm:paper=a4" << false;
    // The second column starts at 5 + 105 = 110 mm and ends at 211.6 mm, within the 215.9 mm width
    // of letter paper.
    QTest::newRow("letter, with margin and pitch")
        << 2 << 5 << 101.6 << true << false << false
        << "2x5:101.6x37mm:paper=letter:margin=5,6.5:pitch=105,40" << false;
    // Three labels of 80 mm need 240 mm, more than the 210 mm of A4. The name is still built from
    // the numbers, although the sheet is refused.
    QTest::newRow("past the paper")
        << 3 << 8 << 80.0 << false << true << true << "3x8:80x37mm:paper=a4" << true;
}

// As the spin boxes are set by the keyboard, the --labels value follows, and
// a sheet the command refuses is refused in its words.
void SheetChooserTest::numbersNameTheSheet()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(double, width);
    QFETCH(bool, letter);
    QFETCH(bool, centred);
    QFETCH(bool, touching);
    QFETCH(QString, name);
    QFETCH(bool, refused);
    SheetChooser chooser(m_database, QStringLiteral("3474"));
    chooser.findChild<QRadioButton *>(QStringLiteral("byNumbers"))->setChecked(true);
    chooser.findChild<QSpinBox *>(QStringLiteral("columnsBox"))->setValue(columns);
    chooser.findChild<QSpinBox *>(QStringLiteral("rowsBox"))->setValue(rows);
    chooser.findChild<QDoubleSpinBox *>(QStringLiteral("labelwidthBox"))->setValue(width);
    chooser.findChild<QDoubleSpinBox *>(QStringLiteral("labelheightBox"))->setValue(37);
    chooser.findChild<QComboBox *>(QStringLiteral("paperBox"))->setCurrentIndex(letter ? 1 : 0);
    chooser.findChild<QCheckBox *>(QStringLiteral("centredBox"))->setChecked(centred);
    // Margins and pitches are set in every row, even when the labels are centred or touching. The
    // first row then expects a name without margin or pitch, so these values must be left out
    // while their check boxes are on.
    chooser.findChild<QDoubleSpinBox *>(QStringLiteral("leftmarginBox"))->setValue(5);
    chooser.findChild<QDoubleSpinBox *>(QStringLiteral("topmarginBox"))->setValue(6.5);
    chooser.findChild<QCheckBox *>(QStringLiteral("touchingBox"))->setChecked(touching);
    chooser.findChild<QDoubleSpinBox *>(QStringLiteral("pitchacrossBox"))->setValue(105);
    chooser.findChild<QDoubleSpinBox *>(QStringLiteral("pitchdownBox"))->setValue(40);
    QCOMPARE(chooser.chosenName(), name);
    // Refused in the words rv61-plates --labels refuses it in.
    QString error;
    const std::optional<LabelSheet> parsed = LabelSheet::parse(name, error);
    // Tests the row's own expectation first: if the parser's limits change, this line fails before
    // the chooser is blamed.
    QCOMPARE(!parsed, refused);
    QCOMPARE(chooser.chosenSheet().has_value(), !refused);
    QCOMPARE(okOf(chooser)->isEnabled(), !refused);
    if (parsed)
        QCOMPARE(chooser.chosenSheet()->description(), parsed->description());
    else
        QCOMPARE(chooser.error(), error);
}

// A sheet by numbers comes back as its numbers, the same sheet.
void SheetChooserTest::startsOnNumbersGiven()
{
    // The pitch equals the label size, so these labels touch, yet the pitch is written out. The
    // starting name must keep it and come back word for word.
    const QString given = QStringLiteral("4x10:48.5x25.4mm:paper=a4:margin=8,21.5:pitch=48.5,25.4");
    SheetChooser chooser(m_database, given);
    QVERIFY(chooser.findChild<QRadioButton *>(QStringLiteral("byNumbers"))->isChecked());
    QCOMPARE(chooser.chosenName(), given);
    QCOMPARE(chooser.findChild<QSpinBox *>(QStringLiteral("columnsBox"))->value(), 4);
    QCOMPARE(chooser.findChild<QDoubleSpinBox *>(QStringLiteral("leftmarginBox"))->value(), 8.0);
    // A change and back gives the same sheet by the same numbers.
    auto *rows = chooser.findChild<QSpinBox *>(QStringLiteral("rowsBox"));
    // A spin box signals only a real change, so setting 10 again at once would do nothing. Going
    // to 9 and back makes the chooser work the sheet out anew from its boxes.
    rows->setValue(9);
    rows->setValue(10);
    QString error;
    // Descriptions are compared, not names, so a name that spells the same measures in another way
    // would still pass.
    QCOMPARE(chooser.chosenSheet()->description(), LabelSheet::parse(given, error)->description());
}

QTEST_MAIN(SheetChooserTest)
#include "tst_sheetchooser.moc"
