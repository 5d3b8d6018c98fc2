/*
 * Checks which catalogue rows a run picks, on tables built in memory. A test chooses the ID column
 * of each table, tells a PlateSelection what is wanted (all rows, ranges, single IDs), and then
 * offers it the rows table by table. Requests come before rows, and finish() after the last row;
 * the chosen rows and the problems are read after that. Duplicates are a further step:
 * dropDuplicates() takes back rows whose ID stands on several rows, and the test that calls it
 * also checks the count of plates not made.
 */
#include "plates/plateselection.h"

#include "tests/support/cataloguetables.h"

#include <QTest>

// The choice of rows, which needs no files.
class PlateLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void rowSelection_data();
    void rowSelection();
    void namedRows_data();
    void namedRows();
    void duplicates_data();
    void duplicates();
};

namespace {

using Records = QList<QStringList>;

CatalogueTable tableIn(const QString &file, const QString &sheet, const Records &records)
{
    // tableOf fills in a file name of its own, books.csv in rowSelection's expected places, so the
    // name is replaced afterwards.
    CatalogueTable table = tableOf(records, sheet);
    table.file = file;
    return table;
}

// Each table with its columns as a run chooses them.
QList<PlateTable> plateTablesOf(const QList<CatalogueTable> &tables)
{
    QList<PlateTable> plateTables;
    for (const CatalogueTable &table : tables) {
        PlateTable plateTable{table, {}, {}, {}, {}};
        QString error;
        // With no columns asked for, the choice finds the IDs by itself: column B in 'My Books' of
        // namedRows, column A in 'Lent'. The expected places depend on it.
        ColumnChoice::choose(table, {}, {}, plateTable.columns, error);
        plateTables += plateTable;
    }
    return plateTables;
}

// The rows offered as a run reads them, once all is asked for.
void offerRows(PlateSelection &selection, const QList<CatalogueTable> &tables)
{
    // The selection knows a table by its index, so the tables must come in the same order as the
    // PlateTables it was built from.
    for (int table = 0; table < tables.size(); ++table) {
        for (const CatalogueRow &row : tables.at(table).rows)
            selection.offer(table, row);
    }
    // That an ID is missing, or stands on no second row, is known only after the last row of the
    // last table.
    selection.finish();
}

// The places of the chosen rows' IDs.
QStringList placesOf(const QList<PlateTable> &tables, const PlateSelection &selection)
{
    QStringList places;
    for (const PlateSelection::Chosen &one : selection.chosen()) {
        const PlateTable &table = tables.at(one.table);
        // A chosen row holds indexes, not text. The place is written from the row and its table's
        // ID column: shelves.ods:'My Books'!B2 for a sheet, but books.csv:2, without a column, for
        // a text file.
        places += table.table.reference(table.table.rows.at(one.row), table.columns.idColumn);
    }
    return places;
}

} // namespace

void PlateLogicTest::rowSelection_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QList<int>>("chosen"); // as the spreadsheet numbers the rows
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>("error");

    // In the sheet that rowSelection builds, row 1 is the header and row 4 has no ID. Rows 5 and 6
    // bear one ID and are both chosen, because this test never calls dropDuplicates().
    QTest::newRow("all skips the header and the empty ID")
        << QStringList() << QStringList() << true << QList<int>{2, 3, 5, 6} << QStringList()
        << QString();
    // Row 4 lies in the range but has no ID; it is passed over without a problem. With a single
    // sheet the range needs no name.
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
    // Ranges come first, so row 2 leads although hf12101a is the first ID asked for. Both
    // spellings of Tf-12929a find row 2, already chosen, and add nothing.
    QTest::newRow("IDs with or without the dash, each once")
        << QStringList{"2"} << QStringList{"hf12101a", "Tf12929a", "Tf-12929a"} << false
        << QList<int>{2, 3} << QStringList() << QString();
    // An ID asked for by itself must point to one row. Uf-12929b fits rows 5 and 6, so neither is
    // taken, whereas a range over them takes both.
    QTest::newRow("a missing ID and one on two rows")
        << QStringList() << QStringList{"Uf-12929b", "Xf-12345a"} << false << QList<int>()
        << QStringList{"Uf-12929b: stands on several rows: books.csv:'My Books'!A5 "
                       "books.csv:'My Books'!A6",
                       "Xf-12345a: not in the catalogue"}
        << QString();
    // 5-6 gives 5 and 6; 2-5 then adds 2 and 3, passes over row 4 for its empty ID, and finds row
    // 5 already chosen.
    QTest::newRow("ranges in the order given, a row in two once")
        << QStringList{"5-6", "2-5"} << QStringList() << false << QList<int>{5, 6, 2, 3}
        << QStringList() << QString();
    // Row 3 comes from the range; of the IDs, the first adds row 2 and the second names row 3
    // again, hence 3, 2.
    QTest::newRow("an ID of a row in a range keeps the range's place")
        << QStringList{"3"} << QStringList{"Tf-12929a", "hf-12101a"} << false << QList<int>{3, 2}
        << QStringList() << QString();
    // The range 9-12 lies past the last row, 6, and is no error.
    QTest::newRow("a range after --all adds nothing")
        << QStringList{"5", "9-12"} << QStringList() << true << QList<int>{2, 3, 5, 6}
        << QStringList() << QString();
}

void PlateLogicTest::rowSelection()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, ids);
    QFETCH(bool, all);
    QFETCH(QList<int>, chosen);
    QFETCH(QStringList, problems);
    QFETCH(QString, error);
    const QList<CatalogueTable> tables{tableOf({{"ID", "Title"},
                                                {"Tf-12929a", "Emma"},
                                                {"hf12101a", "Persuasion"},
                                                {"", "a note"},
                                                {"Uf-12929b", "First copy"},
                                                {"Uf12929b", "Second copy"}},
                                               QStringLiteral("My Books"))};
    QList<PlateTable> plateTables{{tables.first(), {}, {}, {}, {}}};
    QString chooseError;
    // Chosen before the selection is built on the table. The outcome is compared as a number,
    // which QTest can print when it differs.
    QCOMPARE(
        int(ColumnChoice::choose(tables.first(), {}, {}, plateTables.first().columns, chooseError)),
        int(ColumnChoice::Outcome::Chosen));
    PlateSelection selection(plateTables);
    if (all)
        selection.addAll();
    QString rowsError;
    for (const QString &spec : rows) {
        // The first range that does not read ends the loop, so its message is not replaced by a
        // later one.
        if (!selection.addRows(spec, rowsError))
            break;
    }
    QCOMPARE(rowsError.isEmpty(), error.isEmpty());
    // Any text contains an empty string, so this line alone would let an unexpected error pass;
    // the comparison above it catches that.
    QVERIFY2(rowsError.contains(error), qPrintable(rowsError));
    for (const QString &id : ids)
        selection.addId(id);
    offerRows(selection, tables);
    QList<int> numbers;
    // The index into the table's rows is turned into the spreadsheet's own row number, which is
    // what the data rows list.
    for (const PlateSelection::Chosen &one : selection.chosen())
        numbers += tables.at(one.table).rows.at(one.row).number;
    QCOMPARE(numbers, chosen);
    QCOMPARE(selection.problems(), problems);
}

// Two workbooks that both have a sheet "Lent", and a text file in a folder.
void PlateLogicTest::namedRows_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("error");

    QTest::newRow("a sheet in another case")
        << "my books!2-3" << QStringList{"shelves.ods:'My Books'!B2", "shelves.ods:'My Books'!B3"}
        << QString();
    QTest::newRow("a sheet quoted as places write it")
        << "'My Books'!3" << QStringList{"shelves.ods:'My Books'!B3"} << QString();
    // The folder may be left out of the name, yet the place still gives the file as it was read,
    // more/books.csv.
    QTest::newRow("a file by its base name")
        << "books.csv!2" << QStringList{"more/books.csv:2"} << QString();
    QTest::newRow("a file as given")
        << "more/books.csv!3" << QStringList{"more/books.csv:3"} << QString();
    // The file before the colon tells the two sheets "Lent" apart; the sheet's case does not
    // matter here either.
    QTest::newRow("a workbook and its sheet, as places begin")
        << "other.ods:lent!2" << QStringList{"other.ods:Lent!A2"} << QString();
    // Both candidates come with their workbook, since the sheet's name alone would not tell them
    // apart. The example in the hint uses the first one and repeats the row asked for.
    QTest::newRow("a sheet name of two workbooks")
        << "Lent!2" << QStringList()
        << "--rows Lent!2: 'Lent' fits several sheets or files: 'shelves.ods:Lent', "
           "'other.ods:Lent'; name one, as in --rows 'shelves.ods:Lent!2'";
    // 'My Books' stands alone in the list because one table has that name, while 'Lent' needs its
    // workbook.
    QTest::newRow("a workbook of several sheets")
        << "shelves.ods!2" << QStringList()
        << "--rows shelves.ods!2: 'shelves.ods' fits several sheets or files: 'My Books', "
           "'shelves.ods:Lent'; name one, as in --rows 'My Books!2'";
    QTest::newRow("an unknown name, with the names there are")
        << "Loans!2" << QStringList()
        << "--rows Loans!2: no sheet named 'Loans' among the sheets and files with IDs: 'My "
           "Books', 'shelves.ods:Lent', 'books.csv', 'other.ods:Lent'";
    QTest::newRow("no name among several")
        << "2-3" << QStringList()
        << "--rows 2-3: there are several sheets or files: 'My Books', 'shelves.ods:Lent', "
           "'books.csv', 'other.ods:Lent'; name one, as in --rows 'My Books!2-3'";
}

void PlateLogicTest::namedRows()
{
    QFETCH(QString, rows);
    QFETCH(QStringList, chosen);
    QFETCH(QString, error);
    const QList<CatalogueTable> tables{
        tableIn("shelves.ods", "My Books",
                {{"Title", "Book ID"}, {"Emma", "Tf-12929a"}, {"Persuasion", "hf-12101a"}}),
        tableIn("shelves.ods", "Lent", {{"Book ID", "Title"}, {"Jf-92b26b", "Middlemarch"}}),
        tableIn("more/books.csv", {},
                {{"ID", "Title"}, {"Uf-33b21a", "Les Mis\u00e9rables"}, {"Yf-41a06a", "Faust"}}),
        tableIn("other.ods", "Lent", {{"Book ID", "Title"}, {"Sf-52703a", "Moby-Dick"}})};
    const QList<PlateTable> plateTables = plateTablesOf(tables);
    PlateSelection selection(plateTables);
    QString rowsError;
    // The return value and the message must agree: false exactly where an error is expected. The
    // whole message is compared, so any change of its wording shows here.
    QCOMPARE(selection.addRows(rows, rowsError), error.isEmpty());
    QCOMPARE(rowsError, error);
    offerRows(selection, tables);
    QCOMPARE(placesOf(plateTables, selection), chosen);
}

// One ID with and without its dash in a workbook, one in it and in a text
// file; a note on two rows of the text is no ID.
void PlateLogicTest::duplicates_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("ids"); // ID, then its place in a list or nothing
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<int>("unmade");
    QTest::addColumn<QStringList>("dropped"); // the rows taken back: ID, then its places

    // Problems write an ID with its dash, however its rows spell it, and list its places in the
    // order of the tables.
    const QString emma = QStringLiteral(
        "Tf-12929a: stands on several rows: shelves.ods:'My Books'!B2 shelves.ods:'My Books'!B4");
    const QString persuasion =
        QStringLiteral("hf-12101a: stands on several rows: shelves.ods:'My Books'!B3 books.csv:2");
    const QString emmaPlaces =
        QStringLiteral("shelves.ods:'My Books'!B2 shelves.ods:'My Books'!B4");
    const QString persuasionPlaces = QStringLiteral("shelves.ods:'My Books'!B3 books.csv:2");
    // Of eight rows with text in the ID column, four are taken back: rows 2 and 4, then 3 and its
    // copy in the text file. That gives two problems, one for each ID, but four entries dropped,
    // one for each row and spelled as the row has it.
    QTest::newRow("--all makes none of them")
        << QStringList() << QStringList() << true
        << QStringList{"books.csv:3", "books.csv:4", "books.csv:5", "books.csv:6"}
        << QStringList{emma, persuasion} << 4
        << QStringList{"Tf-12929a", emmaPlaces, "hf-12101a", persuasionPlaces,
                       "Tf12929a",  emmaPlaces, "hf12101a",  persuasionPlaces};
    // Row 4, which has the same ID, was not asked for, but it still makes row 2 a duplicate.
    QTest::newRow("--rows: one row of an ID on two")
        << QStringList{"'My Books'!2"} << QStringList() << false << QStringList()
        << QStringList{emma} << 1 << QStringList{"Tf-12929a", emmaPlaces};
    // The ID is asked for by itself and reached again by --all. It gives one problem, and the
    // count stays at 4 rather than 5.
    QTest::newRow("--id and --all: said once")
        << QStringList() << QStringList{"Tf12929a", ""} << true
        << QStringList{"books.csv:3", "books.csv:4", "books.csv:5", "books.csv:6"}
        << QStringList{"Tf-12929a: stands on several rows: shelves.ods:'My Books'!B2 "
                       "shelves.ods:'My Books'!B4",
                       persuasion}
        << 4 << QStringList{"Tf-12929a", emmaPlaces, "hf-12101a", persuasionPlaces,
                            "Tf12929a",  emmaPlaces, "hf12101a",  persuasionPlaces};
    // Row 3 of the text stays: its "n/a" stands on two rows as well, but does not count as an ID.
    QTest::newRow("--rows of the text: its duplicate in the workbook")
        << QStringList{"books.csv!2-3"} << QStringList() << false << QStringList{"books.csv:3"}
        << QStringList{"hf-12101a: stands on several rows: shelves.ods:'My Books'!B3 books.csv:2"}
        << 1 << QStringList{"hf12101a", persuasionPlaces};
    // Both requests fail by ID before any row is chosen, so nothing is taken back, yet both count
    // as not made. Their problems begin with the place in the list.
    QTest::newRow("an ID of a list, with its place")
        << QStringList() << QStringList{"Xf-12345a", "ids.txt:3", "hf12101a", "ids.txt:4"} << false
        << QStringList()
        << QStringList{"ids.txt:3: Xf-12345a: not in the catalogue",
                       "ids.txt:4: hf-12101a: stands on several rows: shelves.ods:'My Books'!B3 "
                       "books.csv:2"}
        << 2 << QStringList();
}

void PlateLogicTest::duplicates()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, ids);
    QFETCH(bool, all);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, problems);
    QFETCH(int, unmade);
    QFETCH(QStringList, dropped);
    const QList<CatalogueTable> tables{tableIn("shelves.ods", "My Books",
                                               {{"Title", "Book ID"},
                                                {"Emma", "Tf-12929a"},
                                                {"Persuasion", "hf-12101a"},
                                                {"Emma, a second copy", "Tf12929a"}}),
                                       tableIn("books.csv", {},
                                               {{"ID", "Title"},
                                                {"hf12101a", "Persuasion"},
                                                {"n/a", "Pamphlet"},
                                                {"n/a", "Another pamphlet"},
                                                {"Jf-92b26b", "Middlemarch"},
                                                {"Uf-33b21a", "Les Mis\u00e9rables"}})};
    const QList<PlateTable> plateTables = plateTablesOf(tables);
    PlateSelection selection(plateTables);
    if (all)
        selection.addAll();
    for (const QString &spec : rows) {
        QString error;
        QVERIFY2(selection.addRows(spec, error), qPrintable(error));
    }
    // Steps through pairs of an ID and its place; the bound i + 1 keeps the second of a pair
    // inside the list.
    for (qsizetype i = 0; i + 1 < ids.size(); i += 2)
        selection.addId(ids.at(i), ids.at(i + 1));
    offerRows(selection, tables);
    // Comes after offerRows, whose finish() ends the reading: the second row of an ID may be in a
    // later table than the chosen one.
    selection.dropDuplicates();
    QCOMPARE(placesOf(plateTables, selection), chosen);
    QCOMPARE(selection.problems(), problems);
    QCOMPARE(selection.unmade(), unmade);
    QStringList found;
    // Flattened to ID and places in turn, the form of the "dropped" column, so one comparison
    // covers number, order and content.
    for (const PlateSelection::Duplicate &duplicate : selection.duplicates())
        found << duplicate.chosen.id(selection.texts()) << duplicate.places.join(u' ');
    QCOMPARE(found, dropped);
}

QTEST_MAIN(PlateLogicTest)
#include "tst_platelogic.moc"
