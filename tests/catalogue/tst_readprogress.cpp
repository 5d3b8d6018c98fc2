#include "catalogue/cataloguereader.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// A catalogue read watched: told how far it has come, and stopped when
// asked, also while standard input or a pipe waits for more.
class ReadProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tellsProgressOfText();
    void stops_data();
    void stops();
    void stopsACopyThatWaits();
    void copiesWhatComes();

private:
    QTemporaryDir m_folder;
    QString m_text; // many rows
};

namespace {

constexpr int rows = 100000;

// A pipe whose ends close with it.
struct Pipe
{
    int ends[2] = {-1, -1};
    Pipe() { QVERIFY(::pipe(ends) == 0); }
    ~Pipe()
    {
        for (const int end : ends) {
            if (end >= 0)
                ::close(end);
        }
    }
    void closeWriting()
    {
        ::close(ends[1]);
        ends[1] = -1;
    }
};

} // namespace

void ReadProgressTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_text = m_folder.filePath(QStringLiteral("books.csv"));
    QFile file(m_text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray text = "ID,Title\n";
    for (int row = 1; row <= rows; ++row)
        text += "Tf-12929a,Title " + QByteArray::number(row) + '\n';
    QVERIFY(file.write(text) == text.size());
}

// Each pass over the file tells its bytes as it goes, up to the file's size.
void ReadProgressTest::tellsProgressOfText()
{
    CatalogueReader reader;
    QList<std::pair<qint64, qint64>> told;
    reader.setProgress({{}, [&](qint64 done, qint64 total) { told.append({done, total}); }});
    QVERIFY(reader.open(m_text));
    int read = 0;
    QVERIFY2(reader.readRows([&](const QString &, const CatalogueRow &) { ++read; }),
             qPrintable(reader.error()));
    QCOMPARE(read, rows + 1);
    const qint64 size = QFileInfo(m_text).size();
    QVERIFY(told.size() > 10);
    for (qsizetype i = 0; i < told.size(); ++i) {
        QCOMPARE(told.at(i).second, size);
        QVERIFY(told.at(i).first <= size);
    }
    QCOMPARE(told.last().first, size);
}

void ReadProgressTest::stops_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("text") << QString();
    QTest::newRow("a spreadsheet") << QStringLiteral(RV61_CATALOGUE_FIXTURES "/books.ods");
}

// A stop asked for before a pass fails it at once; one asked for halfway
// ends it soon after.
void ReadProgressTest::stops()
{
    QFETCH(QString, file);
    const QString path = file.isEmpty() ? m_text : file;
    CatalogueReader reader;
    bool stop = true;
    reader.setProgress({[&] { return stop; }, {}});
    QVERIFY(reader.open(path));
    int read = 0;
    const auto count = [&](const QString &, const CatalogueRow &) {
        if (++read == rows / 2)
            stop = true;
    };
    QVERIFY(!reader.readRows(count));
    QCOMPARE(reader.error(), ReadProgress::stoppedMessage());
    QCOMPARE(read, 0);
    if (!file.isEmpty())
        return; // the spreadsheet is too small to stop halfway
    stop = false;
    QVERIFY(!reader.readRows(count));
    QCOMPARE(reader.error(), ReadProgress::stoppedMessage());
    QVERIFY2(read >= rows / 2 && read < rows, QByteArray::number(read).constData());
}

// Input that is still open, with nothing more in it, is left once a stop is
// asked for: the copy does not wait for it to end.
void ReadProgressTest::stopsACopyThatWaits()
{
    Pipe pipe;
    QVERIFY(::write(pipe.ends[1], "ID,Title\n", 9) == 9);
    QFile from;
    QVERIFY(from.open(pipe.ends[0], QIODevice::ReadOnly));
    QTemporaryFile copy;
    QString error;
    int asked = 0;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!CatalogueReader::spool(from, copy, error, {[&] { return ++asked > 5; }, {}}));
    QCOMPARE(error, ReadProgress::stoppedMessage());
    // It asks between waits of a tenth of a second, not only after input.
    QCOMPARE(asked, 6);
    QVERIFY(timer.elapsed() >= 300);
}

void ReadProgressTest::copiesWhatComes()
{
    Pipe pipe;
    QVERIFY(::write(pipe.ends[1], "ID,Title\nTf-12929a,Emma\n", 24) == 24);
    pipe.closeWriting();
    QFile from;
    QVERIFY(from.open(pipe.ends[0], QIODevice::ReadOnly));
    QTemporaryFile copy;
    QString error;
    qint64 copied = 0;
    QVERIFY2(CatalogueReader::spool(from, copy, error,
                                    {[] { return false; },
                                     [&](qint64 done, qint64 total) {
                                         QCOMPARE(total, 0);
                                         copied = done;
                                     }}),
             qPrintable(error));
    QCOMPARE(copied, 24);
    QCOMPARE(copy.readAll(), QByteArray("ID,Title\nTf-12929a,Emma\n"));
}

QTEST_GUILESS_MAIN(ReadProgressTest)
#include "tst_readprogress.moc"
