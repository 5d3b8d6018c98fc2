/*
 * Checks how PlatesOptions::parse turns an argument list into fields, by calling it directly and
 * comparing the result with table rows. Qt Test runs each _data function first and then calls the
 * test of the same name once per row, so the column names and types there must match the QFETCH
 * lines. One pair covers printing, including the exact text of usage errors; the other covers
 * layout, where no row may give an error.
 */
#include "rv61plates/platesoptions.h"

#include <QTest>

// The rv61-plates command line, read without running it.
class PlatesOptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void printOptions_data();
    void printOptions();
    void layoutOptions_data();
    void layoutOptions();
};

void PlatesOptionsTest::printOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QStringList>("jobOptions"); // NAME=VALUE, in order
    QTest::addColumn<QString>("usageError");

    QTest::newRow("the default printer")
        << QStringList{"--all"} << QString() << QStringList() << QString();
    QTest::newRow("a printer and options, in order")
        << QStringList{"--printer", "labels", "-o", "media-source=manual", "-o", "copies=2"}
        << "labels" << QStringList{"media-source=manual", "copies=2"} << QString();
    // Both pairs must keep everything after NAME=, so a second '=' and an empty value come back as
    // typed.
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
    // The clash with --pdf does not empty the job options: copies=2 is still expected beside the
    // error.
    QTest::newRow("-o with --pdf")
        << QStringList{"--pdf", "out.pdf", "-o", "copies=2"} << QString() << QStringList{"copies=2"}
        << "-o is for printing, not for --pdf";
    QTest::newRow("an empty --pdf")
        << QStringList{"--pdf", ""} << QString() << QStringList() << "--pdf needs a file name";
}

void PlatesOptionsTest::printOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, printer);
    QFETCH(QStringList, jobOptions);
    QFETCH(QString, usageError);
    // The catalogue goes before the row's arguments, so that a row ending in -o really ends there;
    // placed after, books.csv would stand where the value belongs.
    const PlatesOptions options =
        PlatesOptions::parse(QStringList{"rv61-plates", "books.csv"} + arguments);
    // The other fields are compared in error rows too. A null QString equals an empty one here, so
    // QString() in a row accepts either.
    QCOMPARE(options.usageError, usageError);
    QCOMPARE(options.printer, printer);
    QStringList found;
    for (const auto &[name, value] : options.jobOptions)
        found += name + u'=' + value;
    QCOMPARE(found, jobOptions);
}

void PlatesOptionsTest::layoutOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("turn"); // LabelTurn::Choice
    QTest::addColumn<bool>("spine");
    QTest::addColumn<QStringList>("files");

    const QStringList books{"books.csv"};
    const auto choice = [](LabelTurn::Choice turn) { return int(turn); };
    QTest::newRow("bookplates, auto")
        << QStringList{} << choice(LabelTurn::Choice::Auto) << false << books;
    // Nothing follows --turn, so it means Down, and --spine before it still counts.
    QTest::newRow("--turn last reads down")
        << QStringList{"--spine", "--turn"} << choice(LabelTurn::Choice::Down) << true << books;
    QTest::newRow("--turn up") << QStringList{"--turn", "up"} << choice(LabelTurn::Choice::Up)
                               << false << books;
    QTest::newRow("the last --turn counts") << QStringList{"--turn", "no", "--turn", "auto"}
                                            << choice(LabelTurn::Choice::Auto) << false << books;
    // A word that is no turn is left as a file: more.csv joins books.csv, in command-line order.
    QTest::newRow("--turn before a catalogue reads down")
        << QStringList{"--turn", "more.csv"} << choice(LabelTurn::Choice::Down) << false
        << QStringList{"books.csv", "more.csv"};
}

void PlatesOptionsTest::layoutOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, turn);
    QFETCH(bool, spine);
    QFETCH(QStringList, files);
    const PlatesOptions options =
        PlatesOptions::parse(QStringList{"rv61-plates", "books.csv"} + arguments);
    QCOMPARE(options.usageError, QString());
    QCOMPARE(int(options.turn), turn);
    QCOMPARE(options.spine, spine);
    QCOMPARE(options.files, files);
}

// Needs no display, as it creates only a QCoreApplication. The moc include is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(PlatesOptionsTest)
#include "tst_platesoptions.moc"
