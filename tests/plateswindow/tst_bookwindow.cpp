/*
 * Drives a real window through its own widgets, found by object name, and holds what it shows and
 * exports against the command's output, PDF tools and the expected texts. A test gets its window
 * from openWindow, which returns once the first reading has been shown, and reaches the table
 * behind it through booksOf. Readings end in a booksShown signal, so a test sets a spy on it,
 * acts, and waits with waitForBooks before it looks at the table again. The temporary folder and
 * the window are the state the tests share; init replaces both, so settings and files written by
 * one test do not reach the next.
 */
#include "plates/platerun.h"
#include "plates/platesheets.h"
#include "plateswindow/booktablemodel.h"
#include "plateswindow/plateswindow.h"
#include "plateswindow/sheetpreview.h"
#include "tests/support/runprogram.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

// The window over real catalogues, made by LibreOffice: the books and their
// states as rv61-plates sees them, the columns changed, the choice kept when
// the catalogue is saved again, the first free label chosen by a click, and
// the sheets drawn and exported as the command writes them.
class BookWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function, and again before each row of a function that
    // has a _data table.
    void init();
    void booksAsTheCommandSeesThem_data();
    void booksAsTheCommandSeesThem();
    void statesSaidInTheCommandsWords();
    void aCatalogueThatCannotBeReadKeepsTheBooksShown();
    void aLargeCatalogueIsCancelled();
    void columnChangedInOneClick();
    void headerRowChanged();
    void choiceKeptWhenTheCatalogueIsSavedAgain();
    void rowsChosenAsRowsTakesThem();
    void filterLeavesHiddenChoicesAlone();
    void startAtChosenByAClick();
    void refusedPlateMarkedWhereItWouldStand();
    void aCodeTheLabelsCannotHoldIsSaid();
    void aPrintServerAwayIsSaid();
    void previewDrawsThePagesOfThePdf();
    void exportIsTheCommandsPdf_data();
    void exportIsTheCommandsPdf();

private:
    // The reference holds until the next call or the next init(), since both destroy the window it
    // refers to.
    PlatesWindow &openWindow(const QStringList &files);

    // Declared before the window on purpose: members are destroyed in reverse order, so the window
    // goes while the folder with its settings file still exists.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<PlatesWindow> m_window;
};

namespace {

// Both paths come from macros of the build, which have to expand to string literals for
// QStringLiteral to take them.
const QString catalogues = QStringLiteral(RV61_CATALOGUES);
const QString fixtures = QStringLiteral(RV61_FIXTURES);

// Both programs read RV61's settings from the command's folder, whatever is there.
QString commandFolder()
{
    return QFileInfo(QStringLiteral(RV61_PLATES_PROGRAM)).absolutePath();
}

// The search is by type through all the window's descendants and is not checked, so the model must
// stay a QObject child somewhere below the window. Tests keep this reference across readings,
// which holds as long as the window refills one model and does not make a new one.
BookTableModel &booksOf(const PlatesWindow &window)
{
    return *window.findChild<BookTableModel *>();
}

// Gives the first row when an ID stands on several, and -1 when there is none. The comparison
// minds upper and lower case. Rows can move when a catalogue is read again, so look a book up
// afresh after each reading.
int rowOfId(const BookTableModel &books, const QString &id)
{
    for (int row = 0; row < books.rowCount(); ++row) {
        if (books.plateAt(row).id == id)
            return row;
    }
    return -1;
}

// The count is of all signals since the spy was made, not of those still to come: a test that has
// waited once passes 2 for the next reading. It returns at once if the signals are already there,
// and gives up after two minutes.
bool waitForBooks(QSignalSpy &shown, int count = 1)
{
    return QTest::qWaitFor([&] { return shown.size() >= count; }, 120000);
}

// What the command says it makes: "plates: 38 on 2 sheet(s)".
int platesTheCommandMakes(const QStringList &files)
{
    // Takes the number from the summary on standard error: "plates: 38 on 2 sheet(s)" gives 38. A
    // command that does not start, or prints no such line, gives -1, which the caller's check for
    // more than 0 turns into a failure.
    QProcess command;
    command.start(QStringLiteral(RV61_PLATES_PROGRAM),
                  QStringList{QStringLiteral("--all"), QStringLiteral("--dry-run"),
                              QStringLiteral("--pdf"), QStringLiteral("/nonexistent.pdf")} +
                      files);
    command.waitForFinished(120000);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("plates: (\\d+) on"))
            .match(QString::fromUtf8(command.readAllStandardError()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// With -bbox, pdftotext writes the coordinates of every word beside it, so two equal results mean
// equal places as well as equal words. A failed run is just warned about here; the caller has to
// check that the text holds something it knows.
QString textOf(const QString &pdf)
{
    QString text;
    QString failure;
    if (!runProgram(QStringLiteral("pdftotext"),
                    {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, &text, &failure))
        qWarning().noquote() << failure;
    // The file's own name and dates are not the sheets.
    text.remove(QRegularExpression(QStringLiteral("<title>.*</title>|<meta[^>]*>")));
    return text;
}

} // namespace

void BookWindowTest::init()
{
    // The old window goes first, as its settings file lies in the folder that the next line
    // deletes.
    m_window.reset();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

PlatesWindow &BookWindowTest::openWindow(const QStringList &files)
{
    // The settings file lies in the test's own folder, so the user's preferences are neither read
    // nor changed. A test that needs other preferences writes this file before it calls
    // openWindow.
    m_window = std::make_unique<PlatesWindow>(PlatesWindow::Environment{
        commandFolder(), m_folder->filePath(QStringLiteral("RV61Plates.ini"))});
    // Made before the reading starts, so that a signal sent early is still counted.
    QSignalSpy shown(m_window.get(), &PlatesWindow::booksShown);
    m_window->openCatalogues(files);
    // QVERIFY leaves the function with a bare return, which a function returning a reference
    // cannot have. qFatal ends the whole test program instead, so no later test runs after this
    // failure.
    if (!waitForBooks(shown))
        qFatal("the books were not shown");
    return *m_window;
}

void BookWindowTest::booksAsTheCommandSeesThem_data()
{
    // The second column counts all the rows of the table, whether or not their plates can be made.
    // The first pair of workbooks has 47 rows but gives 38 plates, so 9 rows start unchosen.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("rows");
    QTest::newRow("two workbooks, sheets passed over, duplicates across them")
        << QStringList{catalogues + "/catalogue.ods", catalogues + "/shelves.ods"} << 47;
    QTest::newRow("an Excel workbook, a header below a title")
        << QStringList{catalogues + "/shelves.xlsx"} << 6;
    QTest::newRow("a bad ID") << QStringList{fixtures + "/books.xlsx"} << 2;
    QTest::newRow("OpenDocument") << QStringList{fixtures + "/books.ods"} << 2;
}

// Every book is a row; the ones chosen at first are those rv61-plates
// --all --skip-bad makes.
void BookWindowTest::booksAsTheCommandSeesThem()
{
    QFETCH(QStringList, files);
    QFETCH(int, rows);
    PlatesWindow &window = openWindow(files);
    const BookTableModel &books = booksOf(window);
    QCOMPARE(books.rowCount(), rows);
    // The command reads the same files in a process of its own, so the expected number follows the
    // catalogues and is not written down here. The check above 0 keeps a failed run from passing
    // as a count.
    const int made = platesTheCommandMakes(files);
    QVERIFY(made > 0);
    QCOMPARE(books.chosenCount(), made);
    // The two counts agree here because just good rows are chosen. They part when a row that
    // cannot be made is chosen by hand: it is then missing from chosenPlates().
    QCOMPARE(books.chosenPlates().size(), made);
    for (int row = 0; row < books.rowCount(); ++row) {
        const Plate plate = books.plateAt(row);
        QCOMPARE(books.isChosen(row), plate.state == Plate::State::Good);
        // The state is a word and an icon, never a colour alone.
        const QModelIndex state = books.index(row, BookTableModel::State);
        QVERIFY(!state.data().toString().isEmpty());
        QVERIFY(!state.data(Qt::DecorationRole).isNull());
        QVERIFY2(!books.index(row, BookTableModel::Place).data().toString().contains(u'/'),
                 "the place names its folder");
    }
    QVERIFY(window.windowTitle().startsWith(QFileInfo(files.first()).fileName()));
}

void BookWindowTest::statesSaidInTheCommandsWords()
{
    const PlatesWindow &window =
        openWindow({catalogues + "/catalogue.ods", catalogues + "/shelves.ods"});
    const BookTableModel &books = booksOf(window);
    const int bad = rowOfId(books, QStringLiteral("Tf-12929b"));
    QVERIFY(bad >= 0);
    // The sentence is compared whole, so a change of wording, or of the order of the suggested
    // IDs, shows up here.
    QCOMPARE(books.index(bad, BookTableModel::State).data().toString(),
             QStringLiteral("bad ID: bad: the check character should be U, not T; did you mean: "
                            "Uf-12929b Tf-17929b Tf-12921b Tf-12929a"));
    // A place is written as file, sheet and cell, with the cell being that of the ID and not the
    // start of the row.
    QCOMPARE(books.index(bad, BookTableModel::Place).data().toString(),
             QStringLiteral("catalogue.ods:catalogue!C43"));
    const int duplicate = rowOfId(books, QStringLiteral("Jf-92b26b"));
    QVERIFY(duplicate >= 0);
    // The two rows stand in different workbooks, so this also shows that duplicates are looked for
    // across all the files opened together. A sheet name with a space in it is quoted, as in 'My
    // Books'.
    const QString places =
        books.index(duplicate, BookTableModel::State).data(Qt::ToolTipRole).toString();
    QVERIFY2(places.contains(QStringLiteral("catalogue.ods:catalogue!C2")) &&
                 places.contains(QStringLiteral("shelves.ods:'My Books'!C6")),
             qPrintable(places));
    QVERIFY(books.index(duplicate, BookTableModel::State)
                .data()
                .toString()
                .startsWith(QStringLiteral("duplicate: stands on 2 rows")));
    // The title names the first file and counts the rest: two files give "and 1 more". fromUtf8 is
    // there for the long dash, which is not ASCII.
    QCOMPARE(window.windowTitle(), QString::fromUtf8("catalogue.ods and 1 more — RV61 Plates"));
}

// Said in the window; the books of the catalogue read before stay, chosen as they were.
void BookWindowTest::aCatalogueThatCannotBeReadKeepsTheBooksShown()
{
    PlatesWindow &window = openWindow({fixtures + "/books.ods"});
    BookTableModel &books = booksOf(window);
    // Choosing a book is setting the check state of its Place cell. Row 0 is unchosen so that a
    // kept choice can be told from the one a fresh reading would make.
    books.setData(books.index(0, BookTableModel::Place), Qt::Unchecked, Qt::CheckStateRole);
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    window.openCatalogues({fixtures + "/books.xls"});
    // The signal also comes after a reading that failed; without it this wait would run out.
    QVERIFY(waitForBooks(shown));
    const QString said = window.findChild<QLabel *>(QStringLiteral("problem"))->text();
    QVERIFY2(said.startsWith(QStringLiteral("books.xls: ")), qPrintable(said));
    QVERIFY(window.status().startsWith(QStringLiteral("books.xls: ")));
    QCOMPARE(books.rowCount(), 2);
    QVERIFY(!books.isChosen(0));
    QVERIFY(window.windowTitle().startsWith(QStringLiteral("books.ods")));
    // Read again, it is the catalogue shown that is read.
    window.findChild<QAction *>(QStringLiteral("reloadAction"))->trigger();
    // The failed reading was the first signal on this spy, so the reload is the second.
    QVERIFY(waitForBooks(shown, 2));
    QVERIFY2(window.status().startsWith(QStringLiteral("2 books read, read again")),
             qPrintable(window.status()));
    QVERIFY(!books.isChosen(0));
}

// Cancel stops the readers: the window soon has nothing under way, and the
// books shown before stay.
void BookWindowTest::aLargeCatalogueIsCancelled()
{
    // The file has to be big enough that its reading is still going on when Cancel is clicked:
    // 400000 rows of 62 bytes make about 25 MB. The inner block closes the file, and so writes out
    // its last bytes, before the window opens it.
    const QString large = m_folder->filePath(QStringLiteral("large.csv"));
    {
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ID,Title\n");
        const QByteArray row = "Tf-12929a,A title long enough to take some reading of its own\n";
        for (int i = 0; i < 400000; ++i)
            file.write(row);
    }
    PlatesWindow &window = openWindow({fixtures + "/books.ods"});
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    window.openCatalogues({large});
    // Loading must be under way as soon as openCatalogues returns. No events are handled between
    // that call and the click, so the reading cannot be finished and shown in between.
    QVERIFY(window.isLoading());
    window.findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    QVERIFY(waitForBooks(shown));
    QCOMPARE(window.status(),
             QStringLiteral("Reading cancelled; the books shown are as they were."));
    // The signal tells that the window has answered the click, not that the readers have stopped,
    // so their end is waited for separately, for up to a minute.
    QVERIFY(QTest::qWaitFor([&] { return !window.isLoading(); }, 60000));
    QCOMPARE(booksOf(window).rowCount(), 2);
    QVERIFY(window.windowTitle().startsWith(QStringLiteral("books.ods")));
    // What is read next is the catalogue shown, not the one cancelled.
    window.findChild<QAction *>(QStringLiteral("reloadAction"))->trigger();
    QVERIFY(waitForBooks(shown, 2));
    QCOMPARE(booksOf(window).rowCount(), 2);
}

// A wrong guess mended in one click; the table follows, the choice kept.
void BookWindowTest::columnChangedInOneClick()
{
    PlatesWindow &window = openWindow({catalogues + "/catalogue.ods"});
    BookTableModel &books = booksOf(window);
    const int emma = rowOfId(books, QStringLiteral("kf-66813a"));
    QVERIFY(emma >= 0);
    QCOMPARE(books.plateAt(emma).title, QStringLiteral("Emma"));
    // Unchosen before the column changes, because a good book is chosen by default and a lost
    // choice would otherwise go unseen.
    books.setData(books.index(emma, BookTableModel::Place), Qt::Unchecked, Qt::CheckStateRole);
    auto *ids = window.findChild<QComboBox *>(QStringLiteral("idColumnBox"));
    auto *titles = window.findChild<QComboBox *>(QStringLiteral("titleColumnBox"));
    QCOMPARE(ids->currentText(), QString::fromUtf8("C — Book ID"));
    QCOMPARE(titles->currentText(), QString::fromUtf8("B — Title"));
    const int shelf = titles->findText(QString::fromUtf8("A — Shelf"));
    QVERIFY(shelf >= 0);
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    titles->setCurrentIndex(shelf);
    // QComboBox sends activated for a choice made by the user and not for setCurrentIndex, so the
    // test sends it by hand to stand for the click.
    emit titles->activated(shelf);
    QVERIFY(waitForBooks(shown));
    const int row = rowOfId(books, QStringLiteral("kf-66813a"));
    QVERIFY(row >= 0);
    // The title is now taken from the shelf column, so "Emma" has given way to a shelf mark such
    // as "S9".
    QVERIFY(books.plateAt(row).title.startsWith(u'S'));
    QVERIFY(!books.isChosen(row));
    // The box is found by name again, so the check does not rest on the same widget outliving the
    // reading.
    QCOMPARE(window.findChild<QComboBox *>(QStringLiteral("titleColumnBox"))->currentText(),
             QString::fromUtf8("A — Shelf"));
}

// The header row found can be changed: with none, the first row is a book.
void BookWindowTest::headerRowChanged()
{
    PlatesWindow &window = openWindow({catalogues + "/catalogue.ods"});
    BookTableModel &books = booksOf(window);
    const int rows = books.rowCount();
    auto *header = window.findChild<QComboBox *>(QStringLiteral("headerRow"));
    QVERIFY2(header->currentText().startsWith(QStringLiteral("row 1: Shelf, Title, Book ID")),
             qPrintable(header->currentText()));
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    // Entry 0 stands for no header row. Row 1, "Shelf, Title, Book ID", is then read as a book
    // whose ID is "Book ID": one row more, in a bad state and not chosen.
    header->setCurrentIndex(0);
    emit header->activated(0);
    QVERIFY(waitForBooks(shown));
    QCOMPARE(books.rowCount(), rows + 1);
    const int first = rowOfId(books, QStringLiteral("Book ID"));
    QVERIFY(first >= 0);
    QCOMPARE(books.plateAt(first).state, Plate::State::Bad);
    QVERIFY(!books.isChosen(first));
    header = window.findChild<QComboBox *>(QStringLiteral("headerRow"));
    QCOMPARE(header->currentIndex(), 0);
    // The entries carry their row number as data, so 1 finds the entry for row 1. Its index must
    // be above 0, as entry 0 is the one without a header.
    const int again = header->findData(1);
    QVERIFY(again > 0);
    header->setCurrentIndex(again);
    emit header->activated(again);
    QVERIFY(waitForBooks(shown, 2));
    QCOMPARE(books.rowCount(), rows);
}

// Saved again as LibreOffice saves: a lock file, a new file renamed over the
// old one. The table follows, and each ID keeps its choice.
void BookWindowTest::choiceKeptWhenTheCatalogueIsSavedAgain()
{
    // The test writes over the catalogue, so it works on a copy in its own folder.
    const QString catalogue = m_folder->filePath(QStringLiteral("books.csv"));
    QFile source(catalogues + "/catalogue.csv");
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    {
        QFile file(catalogue);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    PlatesWindow &window = openWindow({catalogue});
    BookTableModel &books = booksOf(window);
    const int rows = books.rowCount();
    const int middlemarch = rowOfId(books, QStringLiteral("Jf-92b26b"));
    QVERIFY(middlemarch >= 0 && books.isChosen(middlemarch));
    books.setData(books.index(middlemarch, BookTableModel::Place), Qt::Unchecked,
                  Qt::CheckStateRole);

    // Made before the lock file is written, so a reading caused by the lock file alone would count
    // as the first and fail the checks on the new rows below.
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    QFile lock(m_folder->filePath(QStringLiteral(".~lock.books.csv#")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(",user,host,04.01.2027 10:00,file:///home/user/.config/libreoffice/4;");
    lock.close();
    {
        QFile saved(m_folder->filePath(QStringLiteral("lu12345.tmp")));
        QVERIFY(saved.open(QIODevice::WriteOnly));
        // One save makes two changes: a known ID gets a new title, and an ID not seen before is
        // added. The first must keep its cleared choice, while the second starts chosen as any
        // good book does.
        saved.write(QByteArray(text).replace("Middlemarch", "Middlemarch (a study)") +
                    "S9,A new book,hf-12101a,2026\n");
    }
    // QFile::rename does not replace an existing file, so the old one is removed first. For a
    // moment there is no catalogue at all, and the window has to get through that without losing
    // its books.
    QVERIFY(QFile::remove(catalogue));
    QVERIFY(QFile::rename(m_folder->filePath(QStringLiteral("lu12345.tmp")), catalogue));
    QVERIFY(waitForBooks(shown));
    QVERIFY2(window.status().contains(QStringLiteral("changed on disk")),
             qPrintable(window.status()));
    QCOMPARE(books.rowCount(), rows + 1);
    const int again = rowOfId(books, QStringLiteral("Jf-92b26b"));
    QCOMPARE(books.plateAt(again).title, QStringLiteral("Middlemarch (a study)"));
    QVERIFY(!books.isChosen(again));
    QVERIFY(books.isChosen(rowOfId(books, QStringLiteral("hf-12101a"))));
    QCOMPARE(books.chosenCount(), rows - 1 - 1 + 1); // the bad one, Middlemarch, the new one

    // The lock file going away is no change of the catalogue: nothing is read.
    QVERIFY(lock.remove());
    // A second save after it is read once more, and only then.
    {
        // This write goes into the file that was renamed into place, so a watch still tied to the
        // removed file would miss it.
        QFile appended(catalogue);
        QVERIFY(appended.open(QIODevice::Append));
        appended.write("S9,Another,Tf-12929a,2026\n");
    }
    QVERIFY(waitForBooks(shown, 2));
    // waitForBooks is content with more signals than asked for. The exact count shows that
    // removing the lock file has caused no reading of its own.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(books.rowCount(), rows + 2);
}

void BookWindowTest::rowsChosenAsRowsTakesThem()
{
    PlatesWindow &window = openWindow({catalogues + "/catalogue.ods"});
    BookTableModel &books = booksOf(window);
    auto *rows = window.findChild<QLineEdit *>(QStringLiteral("rowsBox"));
    // The numbers are rows of the sheet, not of the table. With the header in row 1, "2-4" means
    // the first three books, and all other books lose their choice.
    rows->setText(QStringLiteral("2-4"));
    QTest::keyClick(rows, Qt::Key_Return);
    QCOMPARE(books.chosenCount(), 3);
    for (int row = 0; row < books.rowCount(); ++row) {
        const int number = books.plateAt(row).number;
        QCOMPARE(books.isChosen(row), number >= 2 && number <= 4);
    }
    // There is no sheet of this name, so the entry is refused with the command's option as prefix,
    // and the three rows chosen before stay.
    rows->setText(QStringLiteral("Nowhere!2-4"));
    QTest::keyClick(rows, Qt::Key_Return);
    QVERIFY2(window.status().startsWith(QStringLiteral("--rows: ")), qPrintable(window.status()));
    QCOMPARE(books.chosenCount(), 3);
}

// None of the rows filtered out loses its choice.
void BookWindowTest::filterLeavesHiddenChoicesAlone()
{
    PlatesWindow &window = openWindow({catalogues + "/catalogue.ods"});
    BookTableModel &books = booksOf(window);
    const int chosen = books.chosenCount();
    window.findChild<QLineEdit *>(QStringLiteral("filterBox"))->setText(QStringLiteral("emma"));
    // The view's model holds just the rows that pass the filter, while books holds all of them;
    // the two row counts must not be mixed up.
    const QAbstractItemModel *shown =
        window.findChild<QTableView *>(QStringLiteral("books"))->model();
    QCOMPARE(shown->rowCount(), 1);
    window.findChild<QAction *>(QStringLiteral("chooseNoneAction"))->trigger();
    // Choosing none works on the rows in view. Emma is the one row left by the filter, so the
    // count falls by one and not to zero.
    QCOMPARE(books.chosenCount(), chosen - 1);
    QVERIFY(!books.isChosen(rowOfId(books, QStringLiteral("kf-66813a"))));
    window.findChild<QLineEdit *>(QStringLiteral("filterBox"))->clear();
    QCOMPARE(shown->rowCount(), books.rowCount());
}

// A click on the fifth label of the first sheet starts there; the plates
// move on, and the next free label follows.
void BookWindowTest::startAtChosenByAClick()
{
    PlatesWindow &window = openWindow({catalogues + "/catalogue.ods", catalogues + "/shelves.ods"});
    // The size is fixed and the window shown before labelRect is used, as the place of a label
    // depends on how large the preview is laid out.
    window.resize(1300, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *preview = window.findChild<SheetPreview *>(QStringLiteral("preview"));
    // Labels are counted from 0 here and from 1 in the box, so index 4 is label 5. With 24 labels
    // to a sheet, 24 - 4 = 20 plates fit on the first, 38 - 20 = 18 go on the second, and label 19
    // is the next one free.
    const QPoint fifth = preview->labelRect(4).center().toPoint();
    QTest::mouseClick(preview, Qt::LeftButton, {}, fifth);
    QCOMPARE(window.findChild<QSpinBox *>(QStringLiteral("startAtBox"))->value(), 5);
    // 38 plates from label 5: 20 on the first sheet, 18 on the second.
    QVERIFY2(window.status().contains(QStringLiteral("38 plates on 2 sheet(s)")) &&
                 window.status().endsWith(QStringLiteral("the next free label: 19")),
             qPrintable(window.status()));
    // On the second sheet, a click chooses nothing.
    window.findChild<QAction *>(QStringLiteral("nextPageAction"))->trigger();
    QCOMPARE(preview->page(), 1);
    // Had this click been taken, the box would now say 1.
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->labelRect(0).center().toPoint());
    QCOMPARE(window.findChild<QSpinBox *>(QStringLiteral("startAtBox"))->value(), 5);
}

// A title too long for any label is refused; chosen by hand, it is marked
// on the label its plate would have taken, the reason in the mark's tooltip,
// and the sheets go on without it.
void BookWindowTest::refusedPlateMarkedWhereItWouldStand()
{
    const QString catalogue = m_folder->filePath(QStringLiteral("books.csv"));
    {
        QFile file(catalogue);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The header is row 1, so the title of 400 letters stands on row 3, the number the tooltip
        // must give. It lies between two good books, so there is a following plate to mark.
        file.write("ID,Title\nTf-12929a,Emma\nhf-12101a," + QByteArray(400, 'W') +
                   "\nUf-12929b,Persuasion\n");
    }
    PlatesWindow &window = openWindow({catalogue});
    BookTableModel &books = booksOf(window);
    const int refused = rowOfId(books, QStringLiteral("hf-12101a"));
    QVERIFY(refused >= 0);
    QCOMPARE(books.plateAt(refused).state, Plate::State::Refused);
    QVERIFY(!books.isChosen(refused));
    QVERIFY(books.index(refused, BookTableModel::State)
                .data()
                .toString()
                .startsWith(QStringLiteral("refused: the title ")));
    // A refused book is not chosen at first but can be. It then counts as chosen, while
    // chosenPlates() still gives the two that can be made.
    books.setData(books.index(refused, BookTableModel::Place), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(books.chosenPlates().size(), 2);
    QVERIFY2(
        window.status().contains(QStringLiteral("2 plates on 1 sheet(s); 1 chosen cannot be made")),
        qPrintable(window.status()));
    window.resize(1300, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *preview = window.findChild<SheetPreview *>(QStringLiteral("preview"));
    // Before the second plate made: at the corner of the second label.
    const QPoint mark = preview->labelRect(1).topLeft().toPoint() + QPoint(2, 2);
    // The event is sent straight to the preview, so the test need not move the pointer and wait
    // for the hover delay. It carries the global position too, since that is where a tooltip is
    // placed.
    QHelpEvent help(QEvent::ToolTip, mark, preview->mapToGlobal(mark));
    QApplication::sendEvent(preview, &help);
    QVERIFY(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 10000));
    QVERIFY2(QToolTip::text().contains(QStringLiteral("books.csv:3: refused: the title ")),
             qPrintable(QToolTip::text()));
    // The same news must reach those who cannot see the mark or hover over it.
    QVERIFY(
        preview->accessibleDescription().contains(QStringLiteral("1 chosen plate(s) not made")));
}

// In rv61-plates' words, with the table still shown and no output offered.
void BookWindowTest::aCodeTheLabelsCannotHoldIsSaid()
{
    const QString small = QStringLiteral("4x12:20x10mm:paper=a4");
    {
        // Written before the window exists, because openWindow gives it this same file. The block
        // ends the QSettings object, whose destructor writes the values to disk.
        QSettings stored(m_folder->filePath(QStringLiteral("RV61Plates.ini")),
                         QSettings::IniFormat);
        WindowPreferences preferences = WindowPreferences::defaults();
        preferences.sheet = small;
        preferences.code = QStringLiteral("qr");
        preferences.writeTo(stored);
    }
    QString error;
    PlateFailure failure;
    // Shows first that a QR code really does not fit these labels, and takes the reason from the
    // same function, so the test follows its wording without repeating it.
    QVERIFY(
        !PlateSheets::geometryOf(*LabelSheet::parse(small, error), Barcode::Kind::QrCode, failure));
    const PlatesWindow &window = openWindow({fixtures + "/books.ods"});
    QCOMPARE(booksOf(window).rowCount(), 2);
    const QString said = window.findChild<QLabel *>(QStringLiteral("problem"))->text();
    QVERIFY2(said.contains(QStringLiteral("--code: ") + failure.message), qPrintable(said));
    QVERIFY(!window.findChild<QAction *>(QStringLiteral("exportPdfAction"))->isEnabled());
    QVERIFY(!window.findChild<QAction *>(QStringLiteral("printAction"))->isEnabled());
}

// In the print client's words, the choice kept and the window usable.
void BookWindowTest::aPrintServerAwayIsSaid()
{
    PlatesWindow &window = openWindow({catalogues + "/catalogue.ods"});
    const int chosen = booksOf(window).chosenCount();
    // The CUPS library takes a path in this variable as a local socket. Nothing listens at this
    // one, so the connection fails whatever printers the machine has.
    qputenv("CUPS_SERVER", QFile::encodeName(m_folder->filePath(QStringLiteral("away.sock"))));
    const bool printed = window.printSheets(QString());
    // Unset before the first check, since a failing QVERIFY leaves the function at once and the
    // variable would stay set for the tests after it.
    qunsetenv("CUPS_SERVER");
    QVERIFY(!printed);
    const QString said = window.findChild<QLabel *>(QStringLiteral("problem"))->text();
    QVERIFY2(said.contains(QStringLiteral("away.sock")) &&
                 said.contains(QStringLiteral("cannot be reached")),
             qPrintable(said));
    QCOMPARE(booksOf(window).chosenCount(), chosen);
    // The failure is not remembered against the printer: the action stays enabled so that the user
    // can try again.
    QVERIFY(window.findChild<QAction *>(QStringLiteral("printAction"))->isEnabled());
    QVERIFY(window.centralWidget()->isEnabled());
}

namespace {

// The page's darkness in blocks of 8 by 8 pixels, from 0 to 255, of the
// paper's pixels only.
QList<int> darknessOf(const QImage &image)
{
    // One byte for a pixel, so a scan line can be indexed by x below.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QList<int> blocks;
    // A strip of fewer than 8 pixels at the right or bottom edge is left out.
    for (int top = 0; top + 8 <= grey.height(); top += 8) {
        for (int left = 0; left + 8 <= grey.width(); left += 8) {
            int ink = 0;
            for (int y = top; y < top + 8; ++y) {
                const uchar *line = grey.constScanLine(y);
                for (int x = left; x < left + 8; ++x)
                    ink += line[x] < 160 ? 255 : 0;
            }
            // The mean over the block's 64 pixels, where a pixel darker than 160 counts 255 and
            // any other 0. With 16 dark pixels this is 16 * 255 / 64 = 63, rounded down. Averaging
            // keeps a line shifted by a pixel from counting as a large difference.
            blocks += ink / 64;
        }
    }
    return blocks;
}

// The mean difference of blocks at the same index, from 0 to 255. Blocks are listed row by row, so
// the two images must have the same width for an index to mean the same place. Without blocks the
// result is not a number, and the caller's "same < 6" then fails.
double differenceOf(const QList<int> &a, const QList<int> &b)
{
    double sum = 0;
    const qsizetype count = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i)
        sum += std::abs(a.at(i) - b.at(i));
    return sum / count;
}

} // namespace

// The preview and the PDF are drawn by one function: a page of the preview
// looks as the PDF's page rendered at its size does, within what
// antialiasing changes, and unlike the PDF's other page.
void BookWindowTest::previewDrawsThePagesOfThePdf()
{
    PlatesWindow &window = openWindow({catalogues + "/catalogue.ods", catalogues + "/shelves.ods"});
    window.findChild<QComboBox *>(QStringLiteral("codeBox"))->setCurrentIndex(1);
    // The spy is made after the box is changed, so this wait relies on the books being shown again
    // from the event loop and not from within setCurrentIndex.
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    QVERIFY(waitForBooks(shown));
    const QString pdf = m_folder->filePath(QStringLiteral("plates.pdf"));
    QVERIFY(window.exportPdf(pdf));
    auto *preview = window.findChild<SheetPreview *>(QStringLiteral("preview"));
    constexpr double dotsPerInch = 72;
    // The scale is in pixels per millimetre: 72 / 25.4 is about 2.83, which gives the preview the
    // same pixel size as pdftoppm at 72 dots per inch.
    preview->setScale(dotsPerInch / 25.4);
    QString failure;
    QVERIFY2(runProgram(QStringLiteral("pdftoppm"),
                        {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-png"),
                         pdf, m_folder->filePath(QStringLiteral("page"))},
                        nullptr, &failure),
             qPrintable(failure));
    // pdftoppm pads page numbers to the width of the last one. With two pages the names are page-1
    // and page-2; with ten or more they would start at page-01.
    const QImage first(m_folder->filePath(QStringLiteral("page-1.png")));
    const QImage second(m_folder->filePath(QStringLiteral("page-2.png")));
    QVERIFY(!first.isNull() && !second.isNull());
    const QImage grabbed = preview->grab().toImage();
    // The paper starts 8 pixels in, as the preview draws it.
    const QImage page = grabbed.copy(QRect(QPoint(8, 8), first.size()));
    const double same = differenceOf(darknessOf(page), darknessOf(first));
    const double other = differenceOf(darknessOf(page), darknessOf(second));
    // The second condition keeps the first honest: if the blocks were too coarse to tell the two
    // pages apart, a small difference would prove nothing.
    QVERIFY2(same < 6 && other > 3 * same,
             qPrintable(QStringLiteral("same page %1, other page %2").arg(same).arg(other)));
}

void BookWindowTest::exportIsTheCommandsPdf_data()
{
    // Each row says the same settings twice, as values for the window's boxes and as options for
    // the command, and both have to be changed together. The code is an index into the code box: 0
    // is the default, 1 goes with qr and 2 with code128.
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("offsetX");
    QTest::addColumn<double>("offsetY");
    QTest::addColumn<bool>("outline");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("the defaults") << 0 << 0.0 << 0.0 << false << 1
                                  << QStringList{"--all", "--skip-bad"};
    QTest::newRow("QR, offset, outlines, from label 7")
        << 1 << 1.5 << -0.5 << true << 7
        << QStringList{"--all",    "--skip-bad", "--code",     "qr", "--offset",
                       "1.5,-0.5", "--outline",  "--start-at", "7"};
    QTest::newRow("Code 128") << 2 << 0.0 << 0.0 << false << 1
                              << QStringList{"--all", "--skip-bad", "--code", "code128"};
}

// The window's export and rv61-plates --pdf, for the same choice, write
// the same text at the same places.
void BookWindowTest::exportIsTheCommandsPdf()
{
    QFETCH(int, code);
    QFETCH(double, offsetX);
    QFETCH(double, offsetY);
    QFETCH(bool, outline);
    QFETCH(int, startAt);
    QFETCH(QStringList, options);
    const QStringList files{catalogues + "/catalogue.ods", catalogues + "/shelves.ods"};
    PlatesWindow &window = openWindow(files);
    QSignalSpy shown(&window, &PlatesWindow::booksShown);
    // Index 0 is already current, so setting it would change nothing, no books would be shown
    // again, and the wait would run out.
    if (code != 0) {
        window.findChild<QComboBox *>(QStringLiteral("codeBox"))->setCurrentIndex(code);
        QVERIFY(waitForBooks(shown));
    }
    // None of these four settings is waited for, so the export has to use them as soon as they are
    // set.
    window.findChild<QDoubleSpinBox *>(QStringLiteral("offsetXBox"))->setValue(offsetX);
    window.findChild<QDoubleSpinBox *>(QStringLiteral("offsetYBox"))->setValue(offsetY);
    window.findChild<QCheckBox *>(QStringLiteral("outlineBox"))->setChecked(outline);
    window.findChild<QSpinBox *>(QStringLiteral("startAtBox"))->setValue(startAt);
    const QString exported = m_folder->filePath(QStringLiteral("window.pdf"));
    QVERIFY(window.exportPdf(exported));
    const QString made = m_folder->filePath(QStringLiteral("command.pdf"));
    QProcess command;
    command.start(QStringLiteral(RV61_PLATES_PROGRAM),
                  options + QStringList{QStringLiteral("--pdf"), made} + files);
    QVERIFY(command.waitForFinished(120000));
    QVERIFY(QFileInfo::exists(made));
    const QString expected = textOf(made);
    // A title known to be on the sheets must be there, so two empty texts cannot pass as equal.
    QVERIFY(expected.contains(QStringLiteral("LMV318")));
    QCOMPARE(textOf(exported), expected);
}

// Provides main() with an application object and runs the private slots as tests. The moc file is
// included below because a class with Q_OBJECT that is declared in a .cpp file needs its generated
// code in the same unit.
QTEST_MAIN(BookWindowTest)
#include "tst_bookwindow.moc"
