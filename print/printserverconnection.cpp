#include "printserverconnection.h"

#include <cerrno>
#include <cstring>

using namespace std::chrono_literals;

namespace {

// How often a wait looks at the deadline: a report comes at most this late.
constexpr double waitPeriodSeconds = 0.25;
// A document goes in pieces of this size; each the server takes moves the
// deadline on.
constexpr qsizetype uploadPiece = 64 * 1024;
// The longest wait to cancel a job after a failure, so that the failure is
// still reported soon.
constexpr std::chrono::milliseconds cancelPatience{5000};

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
    : m_cups(cups), m_patience(deadline - Clock::now()), m_deadline(deadline),
      m_http(nullptr, cups.httpClose), m_dest(nullptr, DestFreer{cups.cupsFreeDests})
{}

void PrintServerConnection::setStopRequest(std::function<bool()> stopRequested)
{
    m_stopRequested = std::move(stopRequested);
}

bool PrintServerConnection::open()
{
    // The thread may have printed before: the server is looked up afresh, as
    // the user's settings may have changed since.
    m_cups.cupsSetServer(nullptr);
    const char *host = m_cups.cupsServer();
    const int port = m_cups.ippPort();
    m_host = host;
    m_port = port;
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

std::optional<Printer> PrintServerConnection::defaultPrinter()
{
    const QByteArray name = defaultPrinterName();
    if (name.isEmpty()) {
        if (m_timedOut || m_stopped || m_cups.httpError(m_http.get()) != 0 ||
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

    std::optional<Printer> printer = describe(name);
    if (!printer) {
        failCall(QStringLiteral("The default printer \"%1\" cannot be found: %2")
                     .arg(QString::fromUtf8(name)));
    }
    return printer;
}

std::optional<Printer> PrintServerConnection::namedPrinter(const QByteArray &name)
{
    std::optional<Printer> printer = describe(name);
    if (printer)
        return printer;
    // libcups looks further when the server does not know the name, and
    // keeps no cause of its own then.
    const ipp_status_t status = m_cups.cupsLastError();
    if (m_timedOut || m_stopped || m_cups.httpError(m_http.get()) != 0 ||
        (status != IPP_STATUS_ERROR_NOT_FOUND && status > IPP_STATUS_OK_EVENTS_COMPLETE)) {
        failCall(
            QStringLiteral("The printer \"%1\" cannot be found: %2").arg(QString::fromUtf8(name)));
        return std::nullopt;
    }
    fail(QStringLiteral("The print system (CUPS) at \"%1\" has no printer \"%2\"; lpstat -p "
                        "lists the printers it has.")
             .arg(m_server, QString::fromUtf8(name)));
    return std::nullopt;
}

std::optional<Printer> PrintServerConnection::describe(const QByteArray &name)
{
    Printer printer;
    printer.name = QString::fromUtf8(name);
    m_dest.reset(m_cups.cupsGetNamedDest(m_http.get(), name.constData(), nullptr));
    if (!m_dest)
        return std::nullopt;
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

std::optional<PaperMargins> PrintServerConnection::unprintableMargins(const QByteArray &media)
{
    // Everything the printer can do: asked only here, as it is long to read.
    const DestInfo info(m_cups.cupsCopyDestInfo(m_http.get(), m_dest.get()),
                        m_cups.cupsFreeDestInfo);
    cups_size_t size{};
    if (!info ||
        !m_cups.cupsGetDestMediaByName(m_http.get(), m_dest.get(), info.get(), media.constData(),
                                       CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
        return std::nullopt;
    }
    return PaperMargins{size.left, size.top, size.right, size.bottom};
}

JobFate PrintServerConnection::submit(const char *title, const QByteArray &document,
                                      const JobAttributes &attributes)
{
    const QString refusal = QStringLiteral("The printer \"%1\" refused the print job: %2")
                                .arg(QString::fromUtf8(m_dest->name));
    m_stage = Stage::Asking;
    const int job = createJob(title, attributes);
    if (job <= 0) {
        failCall(refusal);
        return {JobFate::Outcome::NotPrinted, 0, m_error};
    }
    if (!sendDocument(title, job, document)) {
        failCall(refusal);
        if (!cancelJob(job)) {
            m_error +=
                QStringLiteral(" Its job %1 could not be cancelled; lpstat -o lists it.").arg(job);
            return {JobFate::Outcome::MayPrint, job, m_error};
        }
        return {JobFate::Outcome::NotPrinted, job, m_error};
    }
    return {JobFate::Outcome::Sent, job, QString()};
}

// Create-Job, asked directly: libcups' own call first looks the printer up
// again, in full.
int PrintServerConnection::createJob(const char *title, const JobAttributes &attributes)
{
    ipp_t *request = m_cups.ippNewRequest(IPP_OP_CREATE_JOB);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        printerUri().constData());
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        m_cups.cupsUser());
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title);
    addJobAttributes(request, attributes);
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

// As lp -o gives them: libcups knows the type of each attribute.
void PrintServerConnection::addJobAttributes(ipp_t *request, const JobAttributes &attributes) const
{
    cups_option_t *list = nullptr;
    int count = 0;
    for (const auto &[name, value] : attributes)
        count = m_cups.cupsAddOption(name.constData(), value.constData(), count, &list);
    m_cups.cupsEncodeOptions2(request, count, list, IPP_TAG_JOB);
    m_cups.cupsFreeOptions(count, list);
}

bool PrintServerConnection::sendDocument(const char *title, int job, const QByteArray &document)
{
    if (m_cups.cupsStartDocument(m_http.get(), m_dest->name, job, title, CUPS_FORMAT_AUTO, 1) !=
        HTTP_STATUS_CONTINUE) {
        return false;
    }
    m_stage = Stage::Sending;
    m_documentSize = document.size();
    for (m_sent = 0; m_sent < m_documentSize;) {
        rearm();
        const qsizetype piece = std::min(uploadPiece, m_documentSize - m_sent);
        if (m_cups.cupsWriteRequestData(m_http.get(), document.constData() + m_sent,
                                        std::size_t(piece)) != HTTP_STATUS_CONTINUE) {
            return false;
        }
        m_sent += piece;
    }
    m_stage = Stage::Answering;
    rearm();
    const ipp_status_t status = m_cups.cupsFinishDocument(m_http.get(), m_dest->name);
    // An answer that never came leaves the status of the last one.
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE && !m_timedOut && !m_stopped &&
           m_cups.httpError(m_http.get()) == 0;
}

// On a connection of its own: the job's may be in the middle of its document.
bool PrintServerConnection::cancelJob(int job)
{
    // The cancel must run even when the caller stopped the job.
    m_stopRequested = nullptr;
    m_stage = Stage::Asking;
    m_timedOut = false;
    m_deadline = Clock::now() + std::min<Clock::duration>(m_patience, cancelPatience);
    const Http http(m_cups.httpConnect2(m_host.constData(), m_port, m_addresses.list(), AF_UNSPEC,
                                        m_cups.cupsEncryption(), 1, int(remaining().count()),
                                        nullptr),
                    m_cups.httpClose);
    if (!http)
        return false;
    m_cups.httpSetTimeout(http.get(), waitPeriodSeconds, keepWaiting, this);
    ipp_t *request = m_cups.ippNewRequest(IPP_OP_CANCEL_JOB);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        printerUri().constData());
    m_cups.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        m_cups.cupsUser());
    // cupsDoRequest() frees the request.
    ipp_t *response = m_cups.cupsDoRequest(http.get(), request, "/jobs/");
    const bool cancelled = response && m_cups.cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
    m_cups.ippDelete(response);
    return cancelled;
}

QByteArray PrintServerConnection::printerUri() const
{
    const QByteArray uri = destOption("printer-uri-supported");
    return uri.isEmpty() ? QByteArray("ipp://localhost/printers/") + m_dest->name : uri;
}

void PrintServerConnection::rearm()
{
    m_deadline = Clock::now() + m_patience;
}

QByteArray PrintServerConnection::destOption(const char *name) const
{
    return QByteArray(m_cups.cupsGetOption(name, m_dest->num_options, m_dest->options));
}

int PrintServerConnection::keepWaiting(http_t *, void *connection)
{
    auto *self = static_cast<PrintServerConnection *>(connection);
    if (self->m_stopRequested && self->m_stopRequested()) {
        self->m_stopped = true;
        return 0;
    }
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
    if (m_stopped)
        return fail(QStringLiteral("The print was stopped, so nothing was printed."));
    if (m_timedOut)
        return fail(timedOut());
    const int error = m_cups.httpError(m_http.get());
    if (error != 0) {
        return fail(QStringLiteral("The connection to the print system (CUPS) at \"%1\" failed: "
                                   "%2, so nothing was printed.")
                        .arg(m_server, systemError(error)));
    }
    // Only here did the server answer, on this thread: its words are the cause.
    return fail(refusal.arg(QString::fromUtf8(m_cups.cupsLastErrorString())));
}

QString PrintServerConnection::timedOut() const
{
    const QString patience =
        seconds(std::chrono::duration_cast<std::chrono::milliseconds>(m_patience));
    switch (m_stage) {
    case Stage::Sending:
        return QStringLiteral("The print system (CUPS) at \"%1\" stopped taking the print job: "
                              "it took nothing for %2 seconds, after %3 of its %4 bytes, so "
                              "nothing was printed.")
            .arg(m_server, patience)
            .arg(m_sent)
            .arg(m_documentSize);
    case Stage::Answering:
        return QStringLiteral("The print system (CUPS) at \"%1\" took the whole print job but did "
                              "not answer within %2 seconds, so nothing was printed.")
            .arg(m_server, patience);
    case Stage::Asking:
        break;
    }
    return QStringLiteral("The print system (CUPS) at \"%1\" took the connection but did not "
                          "answer within %2 seconds, so nothing was printed.")
        .arg(m_server, patience);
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
