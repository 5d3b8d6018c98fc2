#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

// A print server of the test's own on a Unix socket, reached with
// CUPS_SERVER=<its path>: it knows one printer, "fake", takes jobs as the
// scheduler does (Create-Job, then Send-Document), tells their state and
// lists them, and cancels them, lists "fake" as its one printer
// (CUPS-Get-Printers), and takes each job's document as the test says: at
// once, a few bytes at a time, or not at all once the document has begun.
// The operations in silentOperations are taken but never answered;
// with asksForLogin, every request is answered with a demand for a login,
// with notCups as a web server that is no print server answers it, and with
// garbage by bytes that are not IPP. With withoutDefault, CUPS-Get-Default is
// answered as a server with no default printer answers it: OK, and no printer.
// The operations in endlessOperations are answered with an answer that
// begins well and never ends, those in endlessHeaderOperations with an HTTP
// header that never ends, those in longHeaderOperations with 70 KB of header
// at once; with redirectTo, every request is sent on
// there; with foreignRequestId, each answer carries another request's ID;
// createdJobId is the job ID Create-Job answers with.
// It runs on the test's event loop; every operation it was asked is kept, in
// order.
class FakeIppServer : public QObject
{
public:
    enum class Document {
        Take,    // read at once and answered
        Trickle, // read at a steady rate, however late the test's events come, then answered
        Stall,   // neither read further nor answered once it begins
    };

    static constexpr int jobId = 7;
    static constexpr int createJob = 0x0005;
    static constexpr int sendDocument = 0x0006;
    static constexpr int cancelJob = 0x0008;
    static constexpr int getJobAttributes = 0x0009;
    static constexpr int getJobs = 0x000a;
    static constexpr int getPrinterAttributes = 0x000b;
    static constexpr int cupsGetDefault = 0x4001;
    static constexpr int cupsGetPrinters = 0x4002;

    // tricklePerSecond: the rate of Document::Trickle, in bytes.
    FakeIppServer(const QString &path, Document document, qint64 tricklePerSecond = 1 << 20)
        : m_document(document), m_tricklePerSecond(tricklePerSecond)
    {
        m_sinceTrickle.start();
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        if (m_listener < 0 || name.size() >= qsizetype(sizeof address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(m_listener, 16) != 0) {
            close(m_listener);
            m_listener = -1;
            return;
        }
        connect(&m_timer, &QTimer::timeout, this, &FakeIppServer::serve);
        m_timer.start(5);
    }
    ~FakeIppServer() override
    {
        for (const Connection &connection : std::as_const(m_connections)) {
            if (connection.fd >= 0)
                close(connection.fd);
        }
        if (m_listener >= 0)
            close(m_listener);
    }
    FakeIppServer(const FakeIppServer &) = delete;
    FakeIppServer &operator=(const FakeIppServer &) = delete;

    QList<int> silentOperations;
    bool asksForLogin = false;
    bool notCups = false;
    bool garbage = false;
    bool withoutDefault = false;
    QList<int> endlessOperations;
    QList<int> endlessHeaderOperations;
    QList<int> longHeaderOperations;
    QByteArray redirectTo;
    bool foreignRequestId = false;
    int createdJobId = jobId;

    bool isListening() const { return m_listener >= 0; }
    QList<int> operations() const { return m_operations; }
    // The document bytes read so far, of all jobs.
    qsizetype documentBytes() const { return m_documentBytes; }

private:
    struct Connection
    {
        int fd = -1;
        QByteArray input;
        bool headerDone = false;
        bool chunked = false;
        qsizetype remaining = 0; // of the body or of the current chunk
        bool inChunk = false;
        QByteArray request; // the IPP request; of a document, up to its request ID
        int operation = -1;
        bool document = false; // Send-Document's data is coming
        bool ended = false;
        bool endless = false;       // its answer goes on for ever
        bool endlessHeader = false; // in its header
    };

    static Connection fresh(int fd)
    {
        Connection connection;
        connection.fd = fd;
        return connection;
    }

    void serve()
    {
        // By the time passed, not the ticks: a busy machine delays them.
        const qsizetype trickle =
            std::max<qsizetype>(1, m_tricklePerSecond * m_sinceTrickle.restart() / 1000);
        for (int fd;
             (fd = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            m_connections.append(fresh(fd));
        }
        for (Connection &connection : m_connections) {
            if (connection.fd < 0)
                continue;
            readFrom(connection, trickle);
            if (connection.endless && !connection.ended)
                goOnAnswering(connection);
            while (!connection.ended && step(connection)) {
            }
            if (connection.ended) {
                close(connection.fd);
                connection.fd = -1;
            }
        }
    }

    void readFrom(Connection &connection, qsizetype trickle)
    {
        qsizetype budget = 1 << 20;
        if (connection.document && m_document == Document::Stall)
            return;
        if (connection.document && m_document == Document::Trickle)
            budget = trickle;
        char buffer[65536];
        while (budget > 0) {
            const ssize_t got = read(connection.fd, buffer,
                                     std::size_t(std::min<qsizetype>(budget, sizeof buffer)));
            if (got <= 0) {
                connection.ended = got == 0 || (errno != EAGAIN && errno != EINTR);
                return;
            }
            connection.input.append(buffer, got);
            budget -= got;
        }
    }

    // Takes one piece of what came; false when more must come first.
    bool step(Connection &connection)
    {
        if (!connection.headerDone) {
            const qsizetype end = connection.input.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            const QByteArray header = connection.input.left(end).toLower();
            connection.input.remove(0, end + 4);
            connection.headerDone = true;
            connection.chunked = header.contains("transfer-encoding: chunked");
            const qsizetype length = header.indexOf("content-length:");
            connection.remaining =
                length < 0 ? 0 : header.mid(length + 15).split('\r').first().trimmed().toLongLong();
            if (garbage) {
                send(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                                 "Content-Length: 14\r\n\r\nnot IPP at all");
                connection.ended = true;
                return false;
            }
            if (asksForLogin || notCups) {
                send(connection,
                     asksForLogin
                         ? QByteArray("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: "
                                      "Basic realm=\"fake\"\r\nContent-Length: 0\r\n\r\n")
                         : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
                connection.ended = true;
                return false;
            }
            if (header.contains("expect: 100-continue"))
                send(connection, "HTTP/1.1 100 Continue\r\n\r\n");
            if (!connection.chunked && connection.remaining == 0)
                return finishRequest(connection);
            return true;
        }
        if (connection.chunked && !connection.inChunk) {
            const qsizetype end = connection.input.indexOf("\r\n");
            if (end < 0)
                return false;
            const QByteArray line = connection.input.left(end).trimmed();
            connection.input.remove(0, end + 2);
            if (line.isEmpty()) // the line break after a chunk's data
                return true;
            connection.remaining = line.toLongLong(nullptr, 16);
            connection.inChunk = connection.remaining > 0;
            if (!connection.inChunk) {
                // The last chunk, and the empty line after it.
                if (connection.input.startsWith("\r\n"))
                    connection.input.remove(0, 2);
                return finishRequest(connection);
            }
            return true;
        }
        const qsizetype take = std::min(connection.remaining, connection.input.size());
        if (take == 0)
            return false;
        takeBody(connection, connection.input.left(take));
        connection.input.remove(0, take);
        connection.remaining -= take;
        if (connection.remaining == 0) {
            connection.inChunk = false;
            if (!connection.chunked)
                return finishRequest(connection);
        }
        return true;
    }

    void takeBody(Connection &connection, const QByteArray &data)
    {
        if (connection.document) {
            m_documentBytes += data.size();
            return;
        }
        connection.request += data;
        if (connection.request.size() < 8)
            return;
        if (connection.operation < 0) {
            connection.operation =
                (uchar(connection.request.at(2)) << 8) | uchar(connection.request.at(3));
            m_operations.append(connection.operation);
        }
        if (connection.operation != sendDocument)
            return;
        // What follows the request's attributes is the document.
        const qsizetype end = attributesEnd(connection.request);
        if (end < 0)
            return;
        connection.document = true;
        m_documentBytes += connection.request.size() - end;
        connection.request.truncate(end);
    }

    // Where an IPP request's attributes end, after their end tag; -1 while
    // they have not all come.
    static qsizetype attributesEnd(const QByteArray &request)
    {
        for (qsizetype at = 8; at < request.size();) {
            const uchar tag = uchar(request.at(at));
            if (tag == 0x03)
                return at + 1;
            if (tag < 0x10) {
                ++at;
                continue;
            }
            if (at + 3 > request.size())
                return -1;
            const int nameLength = (uchar(request.at(at + 1)) << 8) | uchar(request.at(at + 2));
            if (at + 5 + nameLength > request.size())
                return -1;
            const int valueLength = (uchar(request.at(at + 3 + nameLength)) << 8) |
                                    uchar(request.at(at + 4 + nameLength));
            at += 5 + nameLength + valueLength;
        }
        return -1;
    }

    bool finishRequest(Connection &connection)
    {
        const bool stalled = connection.document && m_document == Document::Stall;
        if (connection.operation == createJob) {
            m_job = Job{value(connection.request, "job-name"),
                        value(connection.request, "requesting-user-name"), int(std::time(nullptr))};
        }
        if (connection.operation == sendDocument && !stalled)
            m_job.documentDone = true;
        if (connection.operation == cancelJob)
            m_job.cancelled = true;
        if (!redirectTo.isEmpty()) {
            send(connection, "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + redirectTo +
                                 "\r\nContent-Length: 0\r\n\r\n");
            connection = fresh(connection.fd);
            return true;
        }
        if (endlessHeaderOperations.contains(connection.operation) ||
            longHeaderOperations.contains(connection.operation)) {
            send(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n");
            if (longHeaderOperations.contains(connection.operation))
                send(connection, "X-Filler: " + QByteArray(70000, 'x') + "\r\n");
            connection = fresh(connection.fd);
            connection.endless = true;
            connection.endlessHeader = true;
            return false;
        }
        if (endlessOperations.contains(connection.operation)) {
            QByteArray head = response(connection);
            head = head.mid(head.indexOf("\r\n\r\n") + 4);
            head.chop(1); // its end tag
            send(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n" +
                                 chunk(head));
            connection = fresh(connection.fd);
            connection.endless = true;
            return false;
        }
        const bool silent = stalled || silentOperations.contains(connection.operation);
        if (!silent)
            send(connection, response(connection));
        const int fd = connection.fd;
        connection = fresh(fd);
        return !silent;
    }

    static QByteArray chunk(const QByteArray &data)
    {
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }

    // One more attribute of an endless answer, or a line of an endless header,
    // at a pace the client can read.
    void goOnAnswering(const Connection &connection)
    {
        pollfd room{connection.fd, POLLOUT, 0};
        if (poll(&room, 1, 0) != 1 || !(room.revents & POLLOUT))
            return;
        const QByteArray piece =
            connection.endlessHeader
                ? "X-Filler: " + QByteArray(30, 'x') + "\r\n"
                : chunk(attribute('\x41', "printer-info", QByteArray(400, 'x')));
        ::send(connection.fd, piece.constData(), std::size_t(piece.size()),
               MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    // The value of the attribute of this name in an IPP request's attributes.
    static QByteArray value(const QByteArray &request, const QByteArray &name)
    {
        for (qsizetype at = 8; at + 3 <= request.size();) {
            if (uchar(request.at(at)) < 0x10) { // a group begins, or they end
                ++at;
                continue;
            }
            const auto number = [&](qsizetype from) {
                return (uchar(request.at(from)) << 8) | uchar(request.at(from + 1));
            };
            const int nameLength = number(at + 1);
            if (at + 5 + nameLength > request.size())
                break;
            const QByteArray found = request.mid(at + 3, nameLength);
            const int valueLength = number(at + 3 + nameLength);
            if (found == name)
                return request.mid(at + 5 + nameLength, valueLength);
            at += 5 + nameLength + valueLength;
        }
        return QByteArray();
    }

    void send(const Connection &connection, const QByteArray &data)
    {
        for (qsizetype sent = 0; sent < data.size();) {
            // The client may have gone: no SIGPIPE for the test.
            const ssize_t wrote = ::send(connection.fd, data.constData() + sent,
                                         std::size_t(data.size() - sent), MSG_NOSIGNAL);
            if (wrote <= 0)
                return;
            sent += wrote;
        }
    }

    static QByteArray attribute(char tag, const QByteArray &name, const QByteArray &value)
    {
        QByteArray encoded(1, tag);
        encoded += char(name.size() >> 8);
        encoded += char(name.size() & 0xff);
        encoded += name;
        encoded += char(value.size() >> 8);
        encoded += char(value.size() & 0xff);
        return encoded + value;
    }

    static QByteArray integer(int value)
    {
        QByteArray bytes(4, 0);
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((value >> (8 * (3 - i))) & 0xff);
        return bytes;
    }

    QByteArray response(const Connection &connection) const
    {
        const int operation = connection.operation;
        const bool known = operation == createJob || operation == sendDocument ||
                           operation == cancelJob || operation == getPrinterAttributes ||
                           operation == cupsGetDefault || operation == getJobAttributes ||
                           operation == getJobs || operation == cupsGetPrinters;
        QByteArray ipp("\x02\x00", 2);
        ipp += known ? QByteArray("\x00\x00", 2) : QByteArray("\x05\x01", 2);
        const int request =
            connection.request.size() >= 8
                ? int((uchar(connection.request.at(4)) << 24) |
                      (uchar(connection.request.at(5)) << 16) |
                      (uchar(connection.request.at(6)) << 8) | uchar(connection.request.at(7)))
                : 1;
        ipp += integer(foreignRequestId ? request + 1000 : request);
        ipp += '\x01';
        ipp += attribute('\x47', "attributes-charset", "utf-8");
        ipp += attribute('\x48', "attributes-natural-language", "en");
        if ((operation == cupsGetDefault && !withoutDefault) || operation == getPrinterAttributes) {
            ipp += '\x04';
            ipp += attribute('\x42', "printer-name", "fake");
            ipp += attribute('\x45', "printer-uri-supported", "ipp://localhost/printers/fake");
            ipp += attribute('\x23', "printer-state", integer(3));
            ipp += attribute('\x22', "printer-is-accepting-jobs", QByteArray(1, '\x01'));
        } else if (operation == cupsGetPrinters) {
            ipp += '\x04';
            ipp += attribute('\x42', "printer-name", "fake");
            ipp += attribute('\x41', "printer-info", "The test's own");
        } else if (operation == createJob || operation == sendDocument) {
            ipp += '\x02';
            ipp +=
                attribute('\x21', "job-id", integer(operation == createJob ? createdJobId : jobId));
            ipp += attribute('\x23', "job-state", integer(3));
        } else if (operation == getJobAttributes) {
            // Pending while its document comes, completed once it came.
            const int state = m_job.cancelled ? 7 : m_job.documentDone ? 9 : 3;
            ipp += '\x02';
            ipp += attribute('\x21', "job-id", integer(jobId));
            ipp += attribute('\x23', "job-state", integer(state));
            ipp += attribute('\x44', "job-state-reasons",
                             state == 3 ? QByteArray("job-incoming") : QByteArray("none"));
        } else if (operation == getJobs && !m_job.name.isEmpty() && !m_job.cancelled) {
            ipp += '\x02';
            ipp += attribute('\x21', "job-id", integer(jobId));
            ipp += attribute('\x42', "job-name", m_job.name);
            ipp += attribute('\x42', "job-originating-user-name", m_job.user);
            ipp += attribute('\x21', "time-at-creation", integer(m_job.createdAt));
        }
        ipp += '\x03';
        return QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: ") +
               QByteArray::number(ipp.size()) + "\r\n\r\n" + ipp;
    }

    // The one job the server makes.
    struct Job
    {
        QByteArray name;
        QByteArray user;
        int createdAt = 0;
        bool documentDone = false;
        bool cancelled = false;
    };

    Document m_document;
    qint64 m_tricklePerSecond;
    Job m_job;
    QElapsedTimer m_sinceTrickle;
    int m_listener = -1;
    QTimer m_timer;
    QList<Connection> m_connections;
    QList<int> m_operations;
    qsizetype m_documentBytes = 0;
};
