#include "tests/spreadsheet/spreadsheetfiles.h"
#include "tests/support/distinctids.h"
#include "tests/support/zipwriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// rv61-plates stopped by SIGINT or SIGTERM in each of its phases, each
// reached by a condition the test waits for (input held open, a file
// being read, a line said), and its PDF written straight into what is no
// regular file: a FIFO, standard output, a device of a full disk.
class PlatesInterruptTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void eachPhase_data();
    void eachPhase();
    void pdfStraightIn_data();
    void pdfStraightIn();
    void fullDiskOfARegularFile();

private:
    QStringList run(const QStringList &arguments, int &status, QByteArray *output = nullptr) const;

    QTemporaryDir m_folder;
    QString m_program;
    QString m_temporary; // the run's TMPDIR
    QString m_good;      // a few books, every ID good
    QString m_many;      // many books, the first one's ID bad
    QString m_long;      // many lines, for the reading to take a while
    QString m_workbook;  // the same as a workbook
};

namespace {

enum class Phase {
    StandardInput,
    NamedFifo,
    Text,
    Spreadsheet,
    LabelDatabase,
    Fitting,
    Writing,
    WritingIntoFifo,
};

constexpr int manyBooks = 100000;
constexpr int longRows = 400000;

// A file descriptor closed with it.
struct Descriptor
{
    int fd = -1;
    ~Descriptor() { reset(); }
    void reset(int to = -1)
    {
        if (fd >= 0)
            ::close(fd);
        fd = to;
    }
};

// Bytes written into a FIFO or pipe and not yet read.
int unread(int fd)
{
    int count = -1;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// Whether the process holds the file open.
bool holdsOpen(qint64 pid, const QString &path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

// What a FIFO opened without waiting gets until its writer has come and
// gone, or a socket's connection until it ends, or the run has ended.
QByteArray readUntilHangUp(int fd, bool socket, const std::atomic<bool> &ended)
{
    QByteArray got;
    char buffer[65536];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 100) > 0) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0) {
                got.append(buffer, count);
                continue;
            }
            if ((wait.revents & POLLHUP) != 0 || (socket && count == 0))
                return got;
        }
        if (ended)
            return got;
    }
}

// What the first connection to a listening socket sends.
QByteArray acceptAndRead(int listening, const std::atomic<bool> &ended)
{
    while (!ended) {
        pollfd wait{listening, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        Descriptor connection;
        connection.reset(::accept(listening, nullptr, nullptr));
        if (connection.fd >= 0)
            return readUntilHangUp(connection.fd, true, ended);
    }
    return {};
}

bool isFifo(const QString &path)
{
    struct stat status
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

void PlatesInterruptTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Open to nobody, who writes a device here too.
    QVERIFY(::chmod(QFile::encodeName(m_folder.path()).constData(), 0755) == 0);
    m_program = m_folder.filePath(QStringLiteral("rv61-plates"));
    QVERIFY(QFile::copy(QStringLiteral(RV61_PLATES_PROGRAM), m_program));
    m_temporary = m_folder.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(m_temporary));
    qputenv("TMPDIR", QFile::encodeName(m_temporary));
    // Else Qt makes one in TMPDIR.
    const QString runtime = m_folder.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_DATA_DIRS", RV61_LABEL_DATA);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
    qputenv("HOME", QFile::encodeName(m_folder.path()));
    qputenv("CUPS_SERVER", QFile::encodeName(m_folder.filePath(QStringLiteral("no-cups.sock"))));

    m_good = m_folder.filePath(QStringLiteral("good.csv"));
    QByteArray good = "ID,Title\n";
    for (const QByteArray &id : distinctIds(3000))
        good += id + ",A book of the shelves\n";
    QVERIFY(writeFile(m_good, good));
    m_many = m_folder.filePath(QStringLiteral("many.csv"));
    QByteArray many = "ID,Title\nTf-12929b,A bad check character\n";
    int number = 0;
    for (const QByteArray &id : distinctIds(manyBooks))
        many += id + ",A book of the shelves, number " + QByteArray::number(++number) + '\n';
    QVERIFY(writeFile(m_many, many));
    m_long = m_folder.filePath(QStringLiteral("long.csv"));
    QByteArray text = "ID,Title\n";
    QByteArray sheetData;
    for (int row = 1; row <= longRows; ++row) {
        text += "Tf-12929a,The same book again\n";
        if (row <= longRows / 4) {
            const QByteArray n = QByteArray::number(row);
            sheetData += "<row r=\"" + n + "\"><c r=\"A" + n +
                         "\" t=\"inlineStr\"><is><t>Tf-12929a</t></is></c></row>";
        }
    }
    QVERIFY(writeFile(m_long, text));
    m_workbook = m_folder.filePath(QStringLiteral("long.xlsx"));
    QVERIFY(writeZip(m_workbook, SpreadsheetFiles::xlsxWorkbook(sheetData)));
    for (const QString &file : {m_good, m_many, m_long, m_workbook})
        QVERIFY(
            QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
}

QStringList PlatesInterruptTest::run(const QStringList &arguments, int &status,
                                     QByteArray *output) const
{
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.start(m_program, arguments);
    if (!process.waitForFinished(300000))
        return {QStringLiteral("did not end")};
    status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (output)
        *output = process.readAllStandardOutput();
    return QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
}

void PlatesInterruptTest::eachPhase_data()
{
    QTest::addColumn<int>("phaseNumber");
    QTest::addColumn<int>("signal");
    const QList<std::pair<const char *, Phase>> phases{
        {"reading standard input", Phase::StandardInput},
        {"reading a FIFO named", Phase::NamedFifo},
        {"reading text", Phase::Text},
        {"reading a workbook", Phase::Spreadsheet},
        {"reading the label database", Phase::LabelDatabase},
        {"fitting", Phase::Fitting},
        {"writing", Phase::Writing},
        {"writing into a FIFO", Phase::WritingIntoFifo},
    };
    for (const auto &[name, phase] : phases) {
        QTest::addRow("%s, SIGINT", name) << int(phase) << SIGINT;
        QTest::addRow("%s, SIGTERM", name) << int(phase) << SIGTERM;
    }
}

// It ends with 130 and one line, at once, before it says what it would
// make when that was not said yet, and leaves no PDF and no temporary file.
void PlatesInterruptTest::eachPhase()
{
    QFETCH(int, phaseNumber);
    QFETCH(int, signal);
    const Phase phase = Phase(phaseNumber);
    const QString pdf = m_folder.filePath(QStringLiteral("out.pdf"));
    QFile::remove(pdf);
    QStringList arguments{"--all", "--skip-bad", "--pdf", "out.pdf"};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString expected = QStringLiteral("rv61-plates: interrupted; out.pdf is left as it was");
    bool summarised = false;
    // Standard input, or the catalogue after the label database, held open.
    const QString input = m_folder.filePath(QStringLiteral("input.fifo"));
    QFile::remove(input);
    QVERIFY(::mkfifo(QFile::encodeName(input).constData(), 0600) == 0);
    Descriptor held;
    held.reset(::open(QFile::encodeName(input).constData(), O_RDWR | O_NONBLOCK));
    QVERIFY(held.fd >= 0);
    const QByteArray header = "ID,Title\nTf-12929a,Emma\n";
    QVERIFY(::write(held.fd, header.constData(), header.size()) == header.size());
    // The label database's paper sizes, a FIFO that holds it in its reading.
    const QString data = m_folder.filePath(QStringLiteral("data"));
    const QString papers = data + QStringLiteral("/libglabels-3.0/templates/paper-sizes.xml");
    const QString output = m_folder.filePath(QStringLiteral("out.fifo"));
    Descriptor paperWriter;
    Descriptor outputReader;
    switch (phase) {
    case Phase::StandardInput:
    case Phase::LabelDatabase:
        arguments += QStringLiteral("-");
        break;
    case Phase::NamedFifo:
        // With no writer yet, which open(2) would wait for.
        held.reset();
        arguments += input;
        break;
    case Phase::Text:
        arguments += m_long;
        break;
    case Phase::Spreadsheet:
        arguments += m_workbook;
        break;
    case Phase::Fitting:
        arguments += m_many;
        break;
    case Phase::Writing:
    case Phase::WritingIntoFifo:
        arguments += QStringList{"--code", "qr", m_good};
        summarised = true;
        break;
    }
    if (phase == Phase::LabelDatabase) {
        QDir().mkpath(QFileInfo(papers).path());
        QFile::remove(papers);
        QVERIFY(::mkfifo(QFile::encodeName(papers).constData(), 0600) == 0);
        environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                           data + u':' + QStringLiteral(RV61_LABEL_DATA));
    }
    if (phase == Phase::WritingIntoFifo) {
        QFile::remove(output);
        QVERIFY(::mkfifo(QFile::encodeName(output).constData(), 0600) == 0);
        // A reader that never reads: the writing waits for room.
        outputReader.reset(::open(QFile::encodeName(output).constData(), O_RDONLY | O_NONBLOCK));
        QVERIFY(outputReader.fd >= 0);
        arguments[3] = QStringLiteral("out.fifo");
        expected = QStringLiteral("rv61-plates: interrupted; the PDF written to out.fifo is "
                                  "incomplete");
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_folder.path());
    if (phase != Phase::NamedFifo)
        process.setStandardInputFile(input);
    process.start(m_program, arguments);
    QVERIFY(process.waitForStarted(120000));
    const qint64 pid = process.processId();
    QByteArray error;
    const auto reached = [&] {
        error += process.readAllStandardError();
        switch (phase) {
        case Phase::StandardInput:
            return unread(held.fd) == 0;
        case Phase::NamedFifo:
            return holdsOpen(pid, input);
        case Phase::Text:
            return holdsOpen(pid, m_long);
        case Phase::Spreadsheet:
            return holdsOpen(pid, m_workbook);
        case Phase::LabelDatabase:
            // Opened for writing only once the run opens it for reading.
            paperWriter.reset(::open(QFile::encodeName(papers).constData(), O_WRONLY | O_NONBLOCK));
            return paperWriter.fd >= 0;
        case Phase::Fitting:
            return error.contains(": bad: ");
        case Phase::Writing:
            return error.contains("sheet 1 of");
        case Phase::WritingIntoFifo:
            return unread(outputReader.fd) > 0;
        }
        return false;
    };
    QVERIFY2(
        QTest::qWaitFor([&] { return reached() || process.state() != QProcess::Running; }, 300000),
        error.constData());
    QVERIFY2(process.state() == QProcess::Running, error.constData());
    QCOMPARE(::kill(pid_t(pid), signal), 0);
    QElapsedTimer clock;
    clock.start();
    // The paper sizes end empty, and the reading goes on to the templates.
    paperWriter.reset();
    QVERIFY(process.waitForFinished(300000));
    qInfo("ended %lld ms after the signal", static_cast<long long>(clock.elapsed()));
    error += process.readAllStandardError();
    const QStringList lines = QString::fromUtf8(error).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 130, error.constData());
    QVERIFY2(!lines.isEmpty() && lines.last() == expected, error.constData());
    QCOMPARE(lines.filter(QStringLiteral("interrupted")).size(), 1);
    QCOMPARE(lines.contains(QStringLiteral("settings: defaults")), summarised);
    QVERIFY(!QFile::exists(pdf));
    QCOMPARE(QDir(m_temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    if (phase == Phase::LabelDatabase) {
        // Stopped there: the catalogue was never read.
        QCOMPARE(unread(held.fd), header.size());
    }
    if (phase == Phase::WritingIntoFifo)
        QVERIFY(isFifo(output));
}

void PlatesInterruptTest::pdfStraightIn_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("asNobody");
    QTest::newRow("a FIFO") << QStringLiteral("out.fifo") << false;
    QTest::newRow("a FIFO, as nobody") << QStringLiteral("out.fifo") << true;
    QTest::newRow("a socket") << QStringLiteral("out.sock") << false;
    QTest::newRow("standard output") << QStringLiteral("-") << false;
    QTest::newRow("standard output, as nobody") << QStringLiteral("-") << true;
    QTest::newRow("a full disk's device") << QStringLiteral("full") << false;
    QTest::newRow("a full disk's device, as nobody") << QStringLiteral("full") << true;
}

// What is no regular file is written into, never replaced, by anyone: the
// PDF reaches a FIFO's reader and standard output whole, and a full disk is
// named as such.
void PlatesInterruptTest::pdfStraightIn()
{
    QFETCH(QString, target);
    QFETCH(bool, asNobody);
    const QString path = m_folder.filePath(target);
    QFile::remove(path);
    if (target == u"out.fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0666) == 0);
    if (target == u"full")
        QVERIFY(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0);
    QVERIFY(target == u"-" || target == u"out.sock" ||
            ::chmod(QFile::encodeName(path).constData(), 0666) == 0);
    QStringList arguments{"--rows", "2-30", "--pdf", target, m_good};
    if (asNobody) {
        arguments =
            QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", m_program} + arguments;
    }
    // The FIFO's reader, open before the run, so that a run that replaced
    // the FIFO leaves it nothing to wait for but the end of the run; or the
    // socket's listener.
    QByteArray received;
    std::atomic<bool> ended = false;
    std::thread reader;
    Descriptor receiver; // the FIFO's reading end, or the listening socket
    if (target == u"out.fifo") {
        receiver.reset(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK));
        QVERIFY(receiver.fd >= 0);
        reader = std::thread([&] { received = readUntilHangUp(receiver.fd, false, ended); });
    }
    if (target == u"out.sock") {
        receiver.reset(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::copy(name.cbegin(), name.cend(), address.sun_path);
        QVERIFY(::bind(receiver.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) ==
                0);
        QVERIFY(::listen(receiver.fd, 1) == 0);
        reader = std::thread([&] { received = acceptAndRead(receiver.fd, ended); });
    }
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.start(asNobody ? QStringLiteral("setpriv") : m_program, arguments);
    const bool finished = process.waitForFinished(300000);
    ended = true;
    if (reader.joinable())
        reader.join();
    QVERIFY(finished);
    const QString error = QString::fromUtf8(process.readAllStandardError());
    const QByteArray pdf = target == u"-" ? process.readAllStandardOutput() : received;
    if (target == u"full") {
        QVERIFY2(process.exitCode() == 2, qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral("rv61-plates: full: the disk is full\n")),
                 qPrintable(error));
        struct stat status
        {
        };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        QVERIFY(S_ISCHR(status.st_mode));
        QCOMPARE(status.st_rdev, makedev(1, 7));
        return;
    }
    QVERIFY2(process.exitCode() == 0, qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("done; the next free label")), qPrintable(error));
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    // Read back as any PDF is: it holds the plates of rows 2 to 30.
    const QString copy = m_folder.filePath(QStringLiteral("copy.pdf"));
    QVERIFY(writeFile(copy, pdf));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {copy, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(120000));
    QCOMPARE(text.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(text.readAllStandardOutput()).count(QStringLiteral("Catalog ID:")),
             29);
    if (target == u"out.fifo")
        QVERIFY(isFifo(path));
    if (target == u"out.sock") {
        struct stat status
        {
        };
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        QVERIFY(S_ISSOCK(status.st_mode));
    }
    QVERIFY(QFile::remove(copy));
}

// A regular file on a disk that fills up is left as it was, and the disk is
// named full: a small tmpfs in a mount namespace of its own.
void PlatesInterruptTest::fullDiskOfARegularFile()
{
    const QString disk = m_folder.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(disk));
    QProcess process;
    process.setWorkingDirectory(m_folder.path());
    process.start(QStringLiteral("unshare"),
                  {"-m", "sh", "-c",
                   "mount -t tmpfs -o size=8k tmpfs \"$1\" && printf kept > \"$1/out.pdf\" && "
                   "\"$2\" --rows 2-30 --pdf \"$1/out.pdf\" \"$3\"; status=$?; "
                   "printf '%s' \"$(cat \"$1/out.pdf\")\" >&2; ls -A \"$1\" >&2; exit $status",
                   "sh", disk, m_program, m_good});
    QVERIFY(process.waitForFinished(300000));
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 2, qPrintable(error));
    QVERIFY2(
        error.contains(
            QStringLiteral("rv61-plates: %1/out.pdf: the disk is full\nkeptout.pdf\n").arg(disk)),
        qPrintable(error));
}

QTEST_GUILESS_MAIN(PlatesInterruptTest)
#include "tst_platesinterrupt.moc"
