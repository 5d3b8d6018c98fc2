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
      m_dest(nullptr, DestFreer{cups.cupsFreeDests})
{}

bool PrintServerConnection::open()
{
    // The thread may have printed before: the server is looked up afresh, as
    // the user's settings may have changed since.
    m_cups.cupsSetServer(nullptr);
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
    const QByteArray name = defaultPrinterName();
    if (name.isEmpty()) {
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
    m_dest.reset(m_cups.cupsGetNamedDest(m_http.get(), name.constData(), nullptr));
    if (!m_dest) {
        failCall(
            QStringLiteral("The default printer \"%1\" cannot be found: %2").arg(printer.name));
        return std::nullopt;
    }
    printer.stopped = destOption("printer-state") == "5";
    printer.acceptingJobs = destOption("printer-is-accepting-jobs") != "false";
    // The printer's defaults come with it: its paper needs no further question,
    // whose answer (everything the printer can do) is long to read.
    const QByteArray media = destOption("media");
    const pwg_media_t *size = media.isEmpty() ? nullptr : m_cups.pwgMediaForPWG(media.constData());
    if (!size && !media.isEmpty())
        size = m_cups.pwgMediaForLegacy(media.constData());
    if (size) {
        printer.mediaWidth = size->width;
        printer.mediaLength = size->length;
        printer.mediaName = QString::fromUtf8(media);
    }
    return printer;
}

// As cupsGetDefault2() finds it, but asking the server for the name alone:
// unasked, it answers with everything the printer can do, long to read.
QByteArray PrintServerConnection::defaultPrinterName() const
{
    QByteArray name = qgetenv("LPDEST");
    if (name.isEmpty())
        name = qgetenv("PRINTER");
    if (!name.isEmpty() && name != "lp")
        return name;
    ipp_t *request = m_cups.ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        nullptr, "printer-name");
    // cupsDoRequest() frees the request.
    ipp_t *response = m_cups.cupsDoRequest(m_http.get(), request, "/");
    name = response
               ? m_cups.ippGetString(
                     m_cups.ippFindAttribute(response, "printer-name", IPP_TAG_NAME), 0, nullptr)
               : nullptr;
    m_cups.ippDelete(response);
    return name;
}

int PrintServerConnection::submit(const char *title, const QByteArray &document)
{
    const QString refusal = QStringLiteral("The printer \"%1\" refused the print job: %2")
                                .arg(QString::fromUtf8(m_dest->name));
    const int job = createJob(title);
    if (job <= 0)
        return failCall(refusal);
    if (m_cups.cupsStartDocument(m_http.get(), m_dest->name, job, title, CUPS_FORMAT_AUTO, 1) !=
            HTTP_STATUS_CONTINUE ||
        m_cups.cupsWriteRequestData(m_http.get(), document.constData(),
                                    std::size_t(document.size())) != HTTP_STATUS_CONTINUE ||
        m_cups.cupsFinishDocument(m_http.get(), m_dest->name) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        return failCall(refusal);
    }
    return job;
}

// Create-Job, asked directly: libcups' own call first looks the printer up
// again, in full.
int PrintServerConnection::createJob(const char *title)
{
    ipp_t *request = m_cups.ippNewRequest(IPP_OP_CREATE_JOB);
    QByteArray uri = destOption("printer-uri-supported");
    if (uri.isEmpty())
        uri = QByteArray("ipp://localhost/printers/") + m_dest->name;
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        uri.constData());
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        m_cups.cupsUser());
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title);
    const QByteArray resource = QByteArray("/printers/") + m_dest->name;
    // cupsDoRequest() frees the request.
    ipp_t *response = m_cups.cupsDoRequest(m_http.get(), request, resource.constData());
    const int job =
        response && m_cups.cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE
            ? m_cups.ippGetInteger(m_cups.ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0)
            : 0;
    m_cups.ippDelete(response);
    return job;
}

QByteArray PrintServerConnection::destOption(const char *name) const
{
    return QByteArray(m_cups.cupsGetOption(name, m_dest->num_options, m_dest->options));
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
