#include "spreadsheet/spreadsheetreader.h"
#include "tests/spreadsheet/spreadsheetfiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The caps of the spreadsheet reader against files that make much of
// little, read with the default limits in a child, so that the memory it
// held is its own to measure; and a real-sized catalogue, which must still
// read.
class SpreadsheetMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    void boundsMemory_data();
    void boundsMemory();

private:
    QTemporaryDir m_folder;
};

namespace {

using namespace SpreadsheetFiles;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

constexpr int catalogueBooks = 700'000;

// A file made to fill the memory from little, up to the cap on inflated
// bytes, or a real catalogue: each book with its ID, title and author as
// shared strings of their own, the most a shelf of them would need.
Entries largeFile(const QString &kind)
{
    const qint64 inflateCap = SpreadsheetReader::Limits{}.inflatedBytes;
    if (kind == u"nested")
        return xlsx(QByteArray("<a>").repeated(inflateCap / 3 - 1000), "<si><t>x</t></si>");
    if (kind == u"empty strings")
        return xlsx("<row><c t=\"s\"><v>0</v></c></row>",
                    QByteArray("<si/>").repeated(inflateCap / 5 - 1000));
    if (kind == u"spaces")
        return ods("<table:table table:name=\"Books\"><table:table-row><table:table-cell><text:p>" +
                   QByteArray("<text:s text:c=\"64\"/>").repeated(inflateCap / 21 - 1000) +
                   "</text:p></table:table-cell></table:table-row></table:table>");
    QByteArray rows;
    QByteArray strings;
    for (int book = 0; book < catalogueBooks; ++book) {
        const QByteArray number = QByteArray::number(book);
        const QByteArray row = QByteArray::number(book + 1);
        rows += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"s\"><v>" +
                QByteArray::number(3 * book) + "</v></c><c r=\"B" + row + "\" t=\"s\"><v>" +
                QByteArray::number(3 * book + 1) + "</v></c><c r=\"C" + row + "\" t=\"s\"><v>" +
                QByteArray::number(3 * book + 2) + "</v></c></row>";
        strings += "<si><t>Tf-" + number.rightJustified(6, '0') +
                   "</t></si><si><t>The Collected Letters and Papers, volume " + number +
                   "</t></si><si><t>Anne Author " + number + "</t></si>";
    }
    return xlsx(rows, strings);
}

// What a child that read a file saw, and the most memory it held.
struct ChildRead
{
    bool read = false;
    QByteArray error;
    qint64 rows = 0;
    qint64 peakCounted = 0;
    qint64 maxResidentKiB = 0;
};

// Reads path in a child with the default limits, so that its memory is its
// own to measure.
ChildRead readInChild(const QString &path)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        SpreadsheetReader reader;
        qint64 rows = 0;
        const bool read = reader.open(QFile::encodeName(path)) &&
                          reader.read([&rows](const SpreadsheetRow &) { ++rows; });
        const QByteArray report = QByteArray::number(int(read)) + '\n' + QByteArray::number(rows) +
                                  '\n' + QByteArray::number(reader.peakMemory()) + '\n' +
                                  reader.error();
        const bool written =
            ::write(fds[1], report.constData(), size_t(report.size())) == ssize_t(report.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t count; (count = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, count);
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {false, "the child did not end well: " + report, 0, 0, 0};
    const QList<QByteArray> lines = report.split('\n');
    if (lines.size() < 4)
        return {};
    return {lines.at(0) == "1", lines.mid(3).join('\n'), lines.at(1).toLongLong(),
            lines.at(2).toLongLong(), usage.ru_maxrss};
}

} // namespace

// Files under 1 MB that make as much of their text as they can, read with
// the default limits in a child: each is refused with a message that names
// the cap, having held no more than 256 MiB; a real catalogue still reads.
void SpreadsheetMemoryTest::boundsMemory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("error"); // empty when it is read
    QTest::addColumn<qint64>("rows");

    const QByteArray memoryCap = "needs more than 192 MiB of memory";
    QTest::newRow("a sheet nested to the inflate cap")
        << "nested" << QByteArray("XML elements nested more than 256 deep") << qint64(0);
    QTest::newRow("empty shared strings to the inflate cap")
        << "empty strings" << memoryCap << qint64(0);
    QTest::newRow("a cell of spaces to the inflate cap") << "spaces" << memoryCap << qint64(0);
    QTest::newRow("a real catalogue of 700,000 books")
        << "catalogue" << QByteArray() << qint64(catalogueBooks);
}

void SpreadsheetMemoryTest::boundsMemory()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, error);
    QFETCH(qint64, rows);

    const QString path = m_folder.filePath(QStringLiteral("large"));
    // Made here, and let go before the child starts, whose memory is measured.
    QVERIFY(writeZip(path, largeFile(kind)));
    if (!error.isEmpty())
        QVERIFY(QFileInfo(path).size() < 1024 * 1024);
    const ChildRead child = readInChild(path);
    QCOMPARE(child.read, error.isEmpty());
    QVERIFY2(child.error.contains(error), child.error.constData());
    QCOMPARE(child.rows, rows);
    QVERIFY(child.peakCounted <= SpreadsheetReader::Limits{}.memory);
    // The sanitizers keep memory of their own, and freed memory for a while.
    if (!sanitized)
        QVERIFY2(child.maxResidentKiB <= 256 * 1024, QByteArray::number(child.maxResidentKiB));
}

QTEST_GUILESS_MAIN(SpreadsheetMemoryTest)
#include "tst_spreadsheetmemory.moc"
