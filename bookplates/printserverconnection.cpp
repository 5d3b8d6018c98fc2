#include "printserverconnection.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <functional>
#include <netdb.h>
#include <sys/socket.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// How often a wait looks at the deadline: a report comes at most this late.
constexpr double waitPeriodSeconds = 0.25;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The addresses of host, looked up here rather than by libcups, so that a
// name that does not resolve is reported as such.
class AddressList
{
public:
    bool lookUp(const char *host, int port)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        const QByteArray service = QByteArray::number(port);
        m_status = getaddrinfo(host, service.constData(), &hints, &found);
        if (m_status != 0)
            return false;
        for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
            if (entry->ai_addrlen > sizeof(http_addr_t))
                continue;
            http_addrlist_t item{};
            std::memcpy(&item.addr, entry->ai_addr, entry->ai_addrlen);
            m_items.push_back(item);
        }
        freeaddrinfo(found);
        for (std::size_t i = 0; i + 1 < m_items.size(); ++i)
            m_items[i].next = &m_items[i + 1];
        return !m_items.empty();
    }

    // libcups copies the list it is given.
    http_addrlist_t *first() { return m_items.empty() ? nullptr : m_items.data(); }
    QString errorString() const
    {
        return m_status == EAI_SYSTEM ? systemError(errno)
                                      : QString::fromLocal8Bit(gai_strerror(m_status));
    }

private:
    std::vector<http_addrlist_t> m_items;
    int m_status = 0;
};

QString serverName(const char *host, int port)
{
    const QString name = QString::fromUtf8(host);
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // An IPv6 address takes brackets, so that its port stands apart.
    const QString shown = name.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(name) : name;
    return QStringLiteral("%1:%2").arg(shown).arg(port);
}

QString seconds(std::chrono::milliseconds time)
{
    return QString::number(std::chrono::duration<double>(time).count(), 'f', 0);
}

} // namespace

PrintServerConnection::PrintServerConnection(const CupsLibrary &cups, Clock::time_point deadline)
    : m_cups(cups), m_start(Clock::now()), m_deadline(deadline), m_http(nullptr, cups.httpClose)
{}

bool PrintServerConnection::open()
{
    const char *host = m_cups.cupsServer();
    const int port = m_cups.ippPort();
    m_server = serverName(host, port);

    AddressList addresses;
    if (host[0] != '/' && !addresses.lookUp(host, port)) {
        return fail(unreachable(
            QStringLiteral("the name does not resolve (%1)").arg(addresses.errorString())));
    }
    // A time of 0 makes the connection without connecting, so that the
    // attempt below leaves its failure on it.
    m_http.reset(m_cups.httpConnect2(host, port, addresses.first(), AF_UNSPEC,
                                     m_cups.cupsEncryption(), 1, 0, nullptr));
    if (!m_http)
        return fail(unreachable(QStringLiteral("its address cannot be used")));
    m_cups.httpSetTimeout(m_http.get(), waitPeriodSeconds, keepWaiting, this);
    return connectWithin(std::min(connectTimeout, remaining()));
}

bool PrintServerConnection::connectWithin(std::chrono::milliseconds timeout)
{
    const Clock::time_point start = Clock::now();
    if (m_cups.httpReconnect2(m_http.get(), int(std::max(timeout, 1ms).count()), nullptr) == 0)
        return true;
    const int error = m_cups.httpError(m_http.get());
    if (error == ETIMEDOUT || error == 0 || Clock::now() - start >= timeout) {
        return fail(unreachable(QStringLiteral("it did not take the connection within %1 seconds")
                                    .arg(seconds(timeout))));
    }
    if (error == ECONNREFUSED)
        return fail(
            unreachable(QStringLiteral("it refused the connection (%1)").arg(systemError(error))));
    return fail(unreachable(systemError(error)));
}

std::optional<PrintServerConnection::Printer> PrintServerConnection::defaultPrinter()
{
    const char *name = m_cups.cupsGetDefault2(m_http.get());
    if (!name) {
        if (m_timedOut || m_cups.httpError(m_http.get()) != 0 ||
            m_cups.cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
            failCall(QStringLiteral("The print system (CUPS) at \"%1\" could not name its default "
                                    "printer: %2")
                         .arg(m_server));
            return std::nullopt;
        }
        fail(QStringLiteral("No default printer is set up. Choose a default printer in the "
                            "system's printer settings, then print again."));
        return std::nullopt;
    }

    Printer printer;
    printer.name = QString::fromUtf8(name);
    const std::unique_ptr<cups_dest_t, std::function<void(cups_dest_t *)>> dest(
        m_cups.cupsGetNamedDest(m_http.get(), name, nullptr),
        [this](cups_dest_t *d) { m_cups.cupsFreeDests(1, d); });
    if (!dest) {
        failCall(
            QStringLiteral("The default printer \"%1\" cannot be found: %2").arg(printer.name));
        return std::nullopt;
    }
    const auto option = [&](const char *key) {
        return QString::fromUtf8(m_cups.cupsGetOption(key, dest->num_options, dest->options));
    };
    printer.stopped = option("printer-state") == QLatin1String("5");
    printer.acceptingJobs = option("printer-is-accepting-jobs") != QLatin1String("false");
    readMedia(dest.get(), &printer);
    return printer;
}

void PrintServerConnection::readMedia(cups_dest_t *dest, Printer *printer) const
{
    const std::unique_ptr<cups_dinfo_t, decltype(&::cupsFreeDestInfo)> info(
        m_cups.cupsCopyDestInfo(m_http.get(), dest), m_cups.cupsFreeDestInfo);
    cups_size_t size{};
    if (info && m_cups.cupsGetDestMediaDefault(m_http.get(), dest, info.get(), 0, &size)) {
        printer->mediaWidth = size.width;
        printer->mediaLength = size.length;
        printer->mediaName = QString::fromUtf8(size.media);
    }
}

int PrintServerConnection::submit(const QString &printer, const char *title,
                                  const QByteArray &document)
{
    const QByteArray name = printer.toUtf8();
    const QString refusal =
        QStringLiteral("The printer \"%1\" refused the print job: %2").arg(printer);
    const int job = m_cups.cupsCreateJob(m_http.get(), name.constData(), title, 0, nullptr);
    if (job <= 0)
        return failCall(refusal);
    if (m_cups.cupsStartDocument(m_http.get(), name.constData(), job, title, CUPS_FORMAT_AUTO, 1) !=
            HTTP_STATUS_CONTINUE ||
        m_cups.cupsWriteRequestData(m_http.get(), document.constData(),
                                    std::size_t(document.size())) != HTTP_STATUS_CONTINUE) {
        return failCall(refusal);
    }
    if (m_cups.cupsFinishDocument(m_http.get(), name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return failCall(refusal);
    return job;
}

int PrintServerConnection::keepWaiting(http_t *, void *connection)
{
    auto *self = static_cast<PrintServerConnection *>(connection);
    self->m_timedOut = Clock::now() >= self->m_deadline;
    return self->m_timedOut ? 0 : 1;
}

bool PrintServerConnection::fail(const QString &message)
{
    m_error = message;
    return false;
}

bool PrintServerConnection::failCall(const QString &refusal)
{
    if (m_timedOut) {
        return fail(
            QStringLiteral("The print system (CUPS) at \"%1\" took the connection but did "
                           "not answer within %2 seconds, so nothing was printed.")
                .arg(m_server, seconds(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   m_deadline - m_start))));
    }
    const int error = m_cups.httpError(m_http.get());
    if (error != 0) {
        return fail(QStringLiteral("The connection to the print system (CUPS) at \"%1\" failed: "
                                   "%2, so nothing was printed.")
                        .arg(m_server, systemError(error)));
    }
    // Only here did the server answer, on this thread: its words are the cause.
    return fail(refusal.arg(QString::fromUtf8(m_cups.cupsLastErrorString())));
}

QString PrintServerConnection::unreachable(const QString &cause) const
{
    return QStringLiteral("The print system (CUPS) cannot be reached at \"%1\": %2. Nothing was "
                          "printed.")
        .arg(m_server, cause);
}

std::chrono::milliseconds PrintServerConnection::remaining() const
{
    return std::max(
        0ms, std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()));
}
