/*
 * Runs two table-driven checks on in-memory data: one turns row ranges and IDs into a selection of
 * catalogue rows, the other turns a command line into options. For each check Qt Test first calls
 * the slot ending in _data to fill a table, then calls the slot of the same name once per row. The
 * two share no state, since each run builds its own catalogue, selection or options, so a row can
 * be added without regard to the others.
 */
#include "rv61plates/plateselection.h"
#include "rv61plates/platesoptions.h"

#include "tests/support/cataloguetables.h"

#include <QTest>

// The parts of rv61-plates that need no files: the choice of rows, and the
// options.
class PlateLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void rowSelection_data();
    void rowSelection();
    void printOptions_data();
    void printOptions();
};

namespace {

using Records = QList<QStringList>;

} // namespace

void PlateLogicTest::rowSelection_data()
{
    // Values are streamed in the order of these columns, and each name and type must match its
    // QFETCH in rowSelection().
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QList<int>>("chosen"); // as the spreadsheet numbers the rows
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>("error");

    QTest::newRow("all skips the header and the empty ID")
        << QStringList() << QStringList() << true << QList<int>{2, 3, 5, 6} << QStringList()
        << QString();
    // Row 4 lies in the range but has an empty ID, so only 3 and 5 are expected.
    QTest::newRow("a range of one sheet") << QStringList{"3-5"} << QStringList() << false
                                          << QList<int>{3, 5} << QStringList() << QString();
    QTest::newRow("a named sheet") << QStringList{"'My Books'!2"} << QStringList() << false
                                   << QList<int>{2} << QStringList() << QString();
    QTest::newRow("a sheet that is not there")
        << QStringList{"Other!2-3"} << QStringList() << false << QList<int>() << QStringList()
        << QStringLiteral("no sheet named 'Other'");
    QTest::newRow("a range that does not read")
        << QStringList{"2-x"} << QStringList() << false << QList<int>() << QStringList()
        << QStringLiteral("--rows takes FIRST-LAST");
    // Row 2 is asked for three times, by number and by both spellings of its ID, and is expected
    // once; hf12101a adds row 3.
    QTest::newRow("IDs with or without the dash, each once")
        << QStringList{"2"} << QStringList{"hf12101a", "Tf12929a", "Tf-12929a"} << false
        << QList<int>{2, 3} << QStringList() << QString();
    // Rows 5 and 6 differ only in the dash, so the ID fits both and neither is chosen. The two
    // addresses are adjacent literals that join into one string: two problems, not three.
    QTest::newRow("a missing ID and one on two rows")
        << QStringList() << QStringList{"Uf-12929b", "Xf-12345a"} << false << QList<int>()
        << QStringList{"Uf-12929b: stands on several rows: books.csv:'My Books'!A5 "
                       "books.csv:'My Books'!A6",
                       "Xf-12345a: not in the catalogue"}
        << QString();
}

void PlateLogicTest::rowSelection()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, ids);
    QFETCH(bool, all);
    QFETCH(QList<int>, chosen);
    QFETCH(QStringList, problems);
    QFETCH(QString, error);
    // The header counts as spreadsheet row 1, so Emma is row 2 and the note without an ID is row
    // 4.
    const QList<CatalogueTable> tables{tableOf({{"ID", "Title"},
                                                {"Tf-12929a", "Emma"},
                                                {"hf12101a", "Persuasion"},
                                                {"", "a note"},
                                                {"Uf-12929b", "First copy"},
                                                {"Uf12929b", "Second copy"}},
                                               QStringLiteral("My Books"))};
    QList<ColumnChoice> columns(1);
    QString chooseError;
    // A failed QCOMPARE returns from the slot, so no selection is built on columns that were not
    // chosen.
    QCOMPARE(int(ColumnChoice::choose(tables.first(), {}, {}, columns.first(), chooseError)),
             int(ColumnChoice::Outcome::Chosen));
    PlateSelection selection(tables, columns);
    if (all)
        selection.addAll();
    QString rowsError;
    // Stops at the first spec that fails, so its message is the one compared below.
    for (const QString &spec : rows) {
        if (!selection.addRows(spec, rowsError))
            break;
    }
    // Needed beside the next check: every string contains the empty one, so that check alone would
    // let an unexpected error pass.
    QCOMPARE(rowsError.isEmpty(), error.isEmpty());
    QVERIFY2(rowsError.contains(error), qPrintable(rowsError));
    // Unlike addRows(), a bad ID stops nothing here; it is expected in problems() at the end.
    for (const QString &id : ids)
        selection.addId(id);
    QList<int> numbers;
    // Chosen holds indexes into tables and rows, so the spreadsheet's own number is looked up
    // through them.
    for (const PlateSelection::Chosen &one : selection.chosen())
        numbers += tables.at(one.table).rows.at(one.row).number;
    QCOMPARE(numbers, chosen);
    QCOMPARE(selection.problems(), problems);
}

void PlateLogicTest::printOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QStringList>("jobOptions"); // NAME=VALUE, in order
    QTest::addColumn<QString>("usageError");

    QTest::newRow("the default printer")
        << QStringList{"--all"} << QString() << QStringList() << QString();
    // No rows are asked for here, and still no usage error is expected.
    QTest::newRow("a printer and options, in order")
        << QStringList{"--printer", "labels", "-o", "media-source=manual", "-o", "copies=2"}
        << "labels" << QStringList{"media-source=manual", "copies=2"} << QString();
    QTest::newRow("a value with '=' and an empty value")
        << QStringList{"-o", "job-name=a=b", "-o", "job-hold-until="} << QString()
        << QStringList{"job-name=a=b", "job-hold-until="} << QString();
    QTest::newRow("no '='") << QStringList{"-o", "manual"} << QString() << QStringList()
                            << "-o takes NAME=VALUE, not 'manual'";
    QTest::newRow("no name") << QStringList{"-o", "=manual"} << QString() << QStringList()
                             << "-o takes NAME=VALUE, not '=manual'";
    QTest::newRow("-o without its value")
        << QStringList{"-o"} << QString() << QStringList() << "-o needs a value";
    QTest::newRow("an empty printer name")
        << QStringList{"--printer", ""} << QString() << QStringList()
        << "--printer needs the name of a printer";
    // The option is expected in the list even though the combination is refused.
    QTest::newRow("-o with --pdf")
        << QStringList{"--pdf", "out.pdf", "-o", "copies=2"} << QString() << QStringList{"copies=2"}
        << "-o is for printing, not for --pdf";
    QTest::newRow("an empty --pdf")
        << QStringList{"--pdf", ""} << QString() << QStringList() << "--pdf needs a file name";
}

void PlateLogicTest::printOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, printer);
    QFETCH(QStringList, jobOptions);
    QFETCH(QString, usageError);
    // The program's name comes first, as in a real argument list, and every case gets the same
    // catalogue name.
    const PlatesOptions options =
        PlatesOptions::parse(QStringList{"rv61-plates", "books.csv"} + arguments);
    // Compared whole, so any change to the wording of a message must be made in the table too.
    QCOMPARE(options.usageError, usageError);
    QCOMPARE(options.printer, printer);
    QStringList found;
    // Each pair is joined again to compare names, values and order at once: copies and 2 give
    // copies=2, and an empty value leaves a trailing '='.
    for (const auto &[name, value] : options.jobOptions)
        found += name + u'=' + value;
    QCOMPARE(found, jobOptions);
}

QTEST_MAIN(PlateLogicTest)
#include "tst_platelogic.moc"
