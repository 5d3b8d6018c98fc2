/*
 * Checks the lines that CheckReport::badLines makes from a lead and a check result. Each row holds
 * the lead, the ID and the complete lines expected. The ID goes through the real checker, so a
 * change in its findings or suggestions fails here just as a change of wording does.
 */
#include "checker/bookidchecker.h"
#include "checker/checkreport.h"

#include <QTest>

class CheckReportTest : public QObject
{
    Q_OBJECT

private slots:
    void badLines_data();
    void badLines();

private:
    BookIdChecker m_checker;
};

namespace {

const QByteArray months = "1-9 for January to September, a-c for October to December";

} // namespace

void CheckReportTest::badLines_data()
{
    QTest::addColumn<QByteArray>("lead");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("wrong check character")
        << QByteArray("Tf-12929b") << QByteArray("Tf-12929b")
        << QByteArrayList{"Tf-12929b: bad: the check character should be U, not T",
                          "Tf-12929b: did you mean: Uf-12929b Tf-17929b Tf-12921b Tf-12929a"};
    // The lead opens both lines as given, so the place in the file also precedes the suggestions.
    QTest::newRow("with its place")
        << QByteArray("books.csv:3: hf-12d01a") << QByteArray("hf-12d01a")
        << QByteArrayList{"books.csv:3: hf-12d01a: bad: character 6 'd' is not a month code: " +
                              months,
                          "books.csv:3: hf-12d01a: did you mean: hf-12101a"};
    // Both problems share one line, joined by a semicolon; without suggestions there is no second
    // line.
    QTest::newRow("two problems, no suggestion")
        << QByteArray("Tf-1AB29a") << QByteArray("Tf-1AB29a")
        << QByteArrayList{"Tf-1AB29a: bad: character 5 'A' is not a digit: the year has two "
                          "digits, 00 to 99; character 6 'B' is uppercase: month codes are "
                          "lowercase, " +
                          months};
    // Lead and ID differ: the quotes give an empty ID something visible before the colon.
    QTest::newRow("empty") << QByteArray("\"\"") << QByteArray()
                           << QByteArrayList{"\"\": bad: empty: no ID"};
}

void CheckReportTest::badLines()
{
    QFETCH(QByteArray, lead);
    QFETCH(QByteArray, id);
    QFETCH(QByteArrayList, expected);
    QCOMPARE(CheckReport::badLines(lead, m_checker.check(id)), expected);
}

QTEST_GUILESS_MAIN(CheckReportTest)
#include "tst_checkreport.moc"
