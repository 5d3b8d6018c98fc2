#include "printserverconnection.h"

#include <cerrno>
#include <cstring>

using namespace std::chrono_literals;

namespace {

// How often a wait looks at the deadline: a report comes at most this late.
constexpr double waitPeriodSeconds = 0.25;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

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
    : m_cups(cups), m_start(Clock::now()), m_deadline(deadline), m_http(nullptr, cups.httpClose),
      m_dest(nullptr, DestFreer{cups.cupsFreeDests}), m_info(nullptr, cups.cupsFreeDestInfo)
{}

bool PrintServerConnection::open()
{
    const char *host = m_cups.cupsServer();
    const int port = m_cups.ippPort();
    m_server = serverName(host, port);

    if (!m_addresses.lookUp(host, port)) {
        return fail(unreachable(
            QStringLiteral("the name does not resolve (%1)").arg(m_addresses.errorString())));
    }
    // A time of 0 makes the connection without connecting, so that the
    // attempt below can be timed and its failure told.
    m_http.reset(m_cups.httpConnect2(host, port, m_addresses.list(), AF_UNSPEC,
                                     m_cups.cupsEncryption(), 1, 0, nullptr));
    if (!m_http)
        return fail(unreachable(QStringLiteral("its address cannot be used")));
    m_cups.httpSetTimeout(m_http.get(), waitPeriodSeconds, keepWaiting, this);
    return connectWithin(std::min(connectTimeout, remaining()));
}

bool PrintServerConnection::connectWithin(std::chrono::milliseconds timeout)
{
    const int msec = int(std::max(timeout, 1ms).count());
    const Clock::time_point start = Clock::now();
    if (m_cups.httpReconnect2(m_http.get(), msec, nullptr) == 0)
        return true;
    // libcups keeps no cause of a failed connection: one more try tells it.
    const bool timedOut = Clock::now() - start >= timeout;
    const int error = timedOut ? ETIMEDOUT : m_addresses.connectionError(std::min(msec, 1000));
    if (error == ETIMEDOUT) {
        return fail(unreachable(QStringLiteral("it did not take the connection within %1 seconds")
                                    .arg(seconds(timeout))));
    }
    if (error == ECONNREFUSED) {
        return fail(
            unreachable(QStringLiteral("it refused the connection (%1)").arg(systemError(error))));
    }
    // A second try that works tells nothing but that the first failed.
    return fail(
        unreachable(error == 0 ? QStringLiteral("the connection failed") : systemError(error)));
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
    m_dest.reset(m_cups.cupsGetNamedDest(m_http.get(), name, nullptr));
    if (!m_dest) {
        failCall(
            QStringLiteral("The default printer \"%1\" cannot be found: %2").arg(printer.name));
        return std::nullopt;
    }
    m_info.reset(m_cups.cupsCopyDestInfo(m_http.get(), m_dest.get()));
    if (!m_info) {
        failCall(QStringLiteral("The printer \"%1\" cannot be asked what it can do: %2")
                     .arg(printer.name));
        return std::nullopt;
    }
    const auto option = [&](const char *key) {
        return QString::fromUtf8(m_cups.cupsGetOption(key, m_dest->num_options, m_dest->options));
    };
    printer.stopped = option("printer-state") == QLatin1String("5");
    printer.acceptingJobs = option("printer-is-accepting-jobs") != QLatin1String("false");
    cups_size_t size{};
    if (m_cups.cupsGetDestMediaDefault(m_http.get(), m_dest.get(), m_info.get(), 0, &size)) {
        printer.mediaWidth = size.width;
        printer.mediaLength = size.length;
        printer.mediaName = QString::fromUtf8(size.media);
    }
    return printer;
}

int PrintServerConnection::submit(const char *title, const QByteArray &document)
{
    const QString refusal = QStringLiteral("The printer \"%1\" refused the print job: %2")
                                .arg(QString::fromUtf8(m_dest->name));
    int job = 0;
    if (m_cups.cupsCreateDestJob(m_http.get(), m_dest.get(), m_info.get(), &job, title, 0,
                                 nullptr) > IPP_STATUS_OK_EVENTS_COMPLETE ||
        job <= 0) {
        return failCall(refusal);
    }
    if (m_cups.cupsStartDestDocument(m_http.get(), m_dest.get(), m_info.get(), job, title,
                                     CUPS_FORMAT_AUTO, 0, nullptr, 1) != HTTP_STATUS_CONTINUE ||
        m_cups.cupsWriteRequestData(m_http.get(), document.constData(),
                                    std::size_t(document.size())) != HTTP_STATUS_CONTINUE ||
        m_cups.cupsFinishDestDocument(m_http.get(), m_dest.get(), m_info.get()) >
            IPP_STATUS_OK_EVENTS_COMPLETE) {
        return failCall(refusal);
    }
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
