#include "print/printserverconnection.h"

#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <iterator>

using namespace std::chrono_literals;

namespace {

// How often a wait looks at the deadline: a report comes at most this late.
constexpr double waitPeriodSeconds = 0.25;
// A document goes in pieces of this size; each the server takes moves the
// deadline on.
constexpr qsizetype uploadPiece = 64 * 1024;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString displayedServer(const char *host, int port)
{
    const QString name = QString::fromUtf8(host);
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // An IPv6 address takes brackets, so that its port stands apart.
    const QString shown = name.contains(QLatin1Char(':')) && !name.startsWith(QLatin1Char('['))
                              ? QStringLiteral("[%1]").arg(name)
                              : name;
    return QStringLiteral("%1:%2").arg(shown).arg(port);
}

// What a printer's lookup asks of it: what libcups needs to print on it and
// to tell its paper's edges, and its state.
const char *const describedAttributes[] = {"printer-name",
                                           "printer-uri-supported",
                                           "printer-state",
                                           "printer-type",
                                           "printer-is-accepting-jobs",
                                           "media-default",
                                           "device-uri",
                                           "printer-info",
                                           "printer-location",
                                           "printer-make-and-model"};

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
    // The thread may have printed before: the server and the encryption are
    // looked up afresh, as the user's settings may have changed since.
    m_cups.cupsSetServer(nullptr);
    m_cups.cupsSetEncryption(http_encryption_t(-1));
    const char *host = m_cups.cupsServer();
    const int port = m_cups.ippPort();
    m_host = host;
    m_port = port;
    m_server = displayedServer(host, port);

    switch (m_addresses.lookUp(host, port, m_deadline, m_stopRequested)) {
    case ServerAddresses::Lookup::Found:
        break;
    case ServerAddresses::Lookup::Failed:
        return fail(unreachable(
            QStringLiteral("the name does not resolve (%1)").arg(m_addresses.errorString())));
    case ServerAddresses::Lookup::TimedOut:
        return fail(unreachable(QStringLiteral("its name was not looked up within %1 seconds")
                                    .arg(seconds(patience()))));
    case ServerAddresses::Lookup::Stopped:
        m_stopped = true;
        return fail(QStringLiteral("The print was stopped, so nothing was printed."));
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

// httpReconnect2()'s time bounds the TCP connection alone; a wait it reaches
// through the timeout callback is one for the server's first words, as when
// encryption (TLS) is set up.
bool PrintServerConnection::connectWithin(std::chrono::milliseconds timeout)
{
    const int msec = int(std::max(timeout, 1ms).count());
    const Clock::time_point start = Clock::now();
    m_connecting = true;
    m_answerAwaited = false;
    const bool connected = m_cups.httpReconnect2(m_http.get(), msec, nullptr) == 0;
    m_connecting = false;
    if (connected)
        return true;
    if (m_stopped)
        return fail(QStringLiteral("The print was stopped, so nothing was printed."));
    if (m_answerAwaited) {
        return fail(unreachable(QStringLiteral("it took the connection, but the secure (TLS) "
                                               "connection was not set up within %1 seconds")
                                    .arg(seconds(patience()))));
    }
    // libcups keeps no cause of a failed connection: one more try tells it.
    const bool timedOut = Clock::now() - start >= timeout;
    std::vector<ServerAddresses::Attempt> attempts =
        timedOut ? std::vector<ServerAddresses::Attempt>()
                 : m_addresses.connectionErrors(std::min(msec, 1000));
    if (timedOut || attempts.empty())
        attempts.push_back({QString(), ETIMEDOUT});
    if (attempts.size() == 1 || timedOut)
        return fail(unreachable(connectionFailure(attempts.front().error, timeout)));
    QStringList causes;
    for (const ServerAddresses::Attempt &attempt : attempts)
        causes += QStringLiteral("at %1, %2")
                      .arg(attempt.address, connectionFailure(attempt.error, timeout));
    return fail(unreachable(causes.join(QStringLiteral("; "))));
}

QString PrintServerConnection::connectionFailure(int error, std::chrono::milliseconds timeout)
{
    if (error == ETIMEDOUT) {
        return QStringLiteral("it did not take the connection within %1 seconds")
            .arg(seconds(timeout));
    }
    if (error == ECONNREFUSED)
        return QStringLiteral("it refused the connection (%1)").arg(systemError(error));
    // A second try that works tells nothing but that the first failed.
    return error == 0 ? QStringLiteral("the connection failed") : systemError(error);
}

std::optional<Printer> PrintServerConnection::defaultPrinter()
{
    const QByteArray name = defaultPrinterName();
    if (name.isEmpty()) {
        const ipp_status_t status = m_cups.cupsLastError();
        const bool noDefault =
            status == IPP_STATUS_ERROR_NOT_FOUND || status <= IPP_STATUS_OK_EVENTS_COMPLETE;
        if (!lostAnswer().isEmpty() || !answerFault().isEmpty() || !noDefault) {
            failCall(QStringLiteral("The print system (CUPS) at \"%1\" could not name its default "
                                    "printer: %2")
                         .arg(m_server));
            return std::nullopt;
        }
        m_noSuchPrinter = true;
        fail(QStringLiteral("No default printer is set up. Choose a default printer in the "
                            "system's printer settings, then print again."));
        return std::nullopt;
    }

    std::optional<Printer> printer = describe(name);
    if (!printer) {
        m_noSuchPrinter = lostAnswer().isEmpty() && answerFault().isEmpty() &&
                          m_cups.cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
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
    if (!lostAnswer().isEmpty() || !answerFault().isEmpty() ||
        m_cups.cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        failCall(
            QStringLiteral("The printer \"%1\" cannot be found: %2").arg(QString::fromUtf8(name)));
        return std::nullopt;
    }
    m_noSuchPrinter = true;
    fail(QStringLiteral("The print system (CUPS) at \"%1\" has no printer \"%2\"; lpstat -p "
                        "lists the printers it has.")
             .arg(m_server, QString::fromUtf8(name)));
    return std::nullopt;
}

// Asked directly, as libcups' own lookup goes on by itself, past any
// deadline, to list every printer when this one fails.
std::optional<Printer> PrintServerConnection::describe(const QByteArray &name)
{
    char uri[HTTP_MAX_URI];
    m_cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                            m_port, "/printers/%s", name.constData());
    ipp_t *request = m_cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        m_cups.cupsUser());
    m_cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                         int(std::size(describedAttributes)), nullptr, describedAttributes);
    // cupsDoRequest() frees the request.
    ipp_t *response = m_cups.cupsDoRequest(m_http.get(), request, "/");
    if (!response || m_cups.cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        m_cups.ippDelete(response);
        return std::nullopt;
    }
    m_dest.reset(destOf(name, response));
    m_cups.ippDelete(response);

    Printer printer;
    printer.name = QString::fromUtf8(m_dest->name);
    printer.stopped = destOption("printer-state") == QByteArray::number(IPP_PSTATE_STOPPED);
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

// The destination libcups' calls on the printer take, as cupsGetNamedDest()
// makes it: the printer's attributes as options, its defaults without their
// "-default". printer-uri-supported above all: without it libcups would look
// for the printer on the network, with no time limit.
cups_dest_t *PrintServerConnection::destOf(const QByteArray &name, ipp_t *response) const
{
    const char *told = m_cups.ippGetString(
        m_cups.ippFindAttribute(response, "printer-name", IPP_TAG_NAME), 0, nullptr);
    cups_dest_t *dests = nullptr;
    m_cups.cupsAddDest(told ? told : name.constData(), nullptr, 0, &dests);
    cups_dest_t *dest = dests;
    for (ipp_attribute_t *attribute = m_cups.ippFirstAttribute(response); attribute;
         attribute = m_cups.ippNextAttribute(response)) {
        const char *attributeName = m_cups.ippGetName(attribute);
        if (!attributeName || m_cups.ippGetGroupTag(attribute) != IPP_TAG_PRINTER)
            continue;
        QByteArray option(attributeName);
        if (option.endsWith("-default"))
            option.chop(int(std::strlen("-default")));
        const QByteArray value = attributeValue(attribute);
        dest->num_options = m_cups.cupsAddOption(option.constData(), value.constData(),
                                                 dest->num_options, &dest->options);
    }
    return dest;
}

// The first value, as cupsGetNamedDest() writes it: numbers in digits.
QByteArray PrintServerConnection::attributeValue(ipp_attribute_t *attribute) const
{
    switch (m_cups.ippGetValueTag(attribute)) {
    case IPP_TAG_INTEGER:
    case IPP_TAG_ENUM:
        return QByteArray::number(m_cups.ippGetInteger(attribute, 0));
    case IPP_TAG_BOOLEAN:
        return m_cups.ippGetBoolean(attribute, 0) ? "true" : "false";
    default:
        return QByteArray(m_cups.ippGetString(attribute, 0, nullptr));
    }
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
    // Its own name finds the job again when the answer to its creation is lost.
    const QByteArray jobName =
        QByteArray(title) + ' ' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const std::time_t asked = std::time(nullptr);
    const int job = createJob(jobName, attributes);
    if (job <= 0) {
        const QString lost = lostAnswer();
        if (!lost.isEmpty())
            return findAndCancel(jobName, asked, lost);
        failCall(refusal);
        return {JobFate::Outcome::NotPrinted, 0, m_error};
    }
    if (sendDocument(title, job, document))
        return {JobFate::Outcome::Sent, job, QString()};
    const QString lost = lostAnswer();
    // The server may have the whole job: cancelled now, it could have printed.
    if (m_stage == Stage::Answering && !lost.isEmpty())
        return learnFate(job, lost);
    JobRecovery recovery = recover();
    return cancel(recovery, job,
                  lost.isEmpty() ? refusal.arg(QString::fromUtf8(m_cups.cupsLastErrorString()))
                                 : lost);
}

JobFate PrintServerConnection::learnFate(int job, const QString &lost)
{
    JobRecovery recovery = recover();
    switch (recovery.stateOf(job)) {
    case JobRecovery::State::Taken:
        return {JobFate::Outcome::Sent, job, QString()};
    case JobRecovery::State::Ended:
        return {JobFate::Outcome::NotPrinted, job,
                lost + QStringLiteral(", so nothing was printed.")};
    case JobRecovery::State::Incoming:
        return cancel(recovery, job, lost);
    case JobRecovery::State::Unknown:
        break;
    }
    return {JobFate::Outcome::MayPrint, job,
            QStringLiteral("%1; what became of its job %2 could not be learnt, so it may still "
                           "print: lpstat -o lists it.")
                .arg(lost)
                .arg(job)};
}

JobFate PrintServerConnection::findAndCancel(const QByteArray &jobName, std::time_t asked,
                                             const QString &lost)
{
    JobRecovery recovery = recover();
    const std::optional<int> job = recovery.findJob(jobName, asked);
    if (!job) {
        return {JobFate::Outcome::MayPrint, 0,
                lost + QStringLiteral("; whether it made a job could not be learnt, so one may be "
                                      "left to print: lpstat -o lists the jobs.")};
    }
    if (*job == 0)
        return {JobFate::Outcome::NotPrinted, 0,
                lost + QStringLiteral(", so nothing was printed.")};
    return cancel(recovery, *job, lost);
}

JobFate PrintServerConnection::cancel(JobRecovery &recovery, int job, const QString &cause)
{
    if (recovery.cancel(job))
        return {JobFate::Outcome::NotPrinted, job,
                cause + QStringLiteral(", so nothing was printed.")};
    return {JobFate::Outcome::MayPrint, job,
            QStringLiteral("%1; its job %2 could not be cancelled, so it may still print: lpstat "
                           "-o lists it.")
                .arg(cause)
                .arg(job)};
}

// On a connection of its own: this one may be in the middle of a document.
JobRecovery PrintServerConnection::recover()
{
    return JobRecovery(m_cups, m_host, m_port, m_addresses.list(), printerUri(),
                       std::chrono::duration_cast<std::chrono::milliseconds>(m_patience));
}

// Create-Job, asked directly: libcups' own call first looks the printer up
// again, in full.
int PrintServerConnection::createJob(const QByteArray &jobName, const JobAttributes &attributes)
{
    ipp_t *request = m_cups.ippNewRequest(IPP_OP_CREATE_JOB);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        printerUri().constData());
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        m_cups.cupsUser());
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                        jobName.constData());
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
    self->m_answerAwaited = self->m_answerAwaited || self->m_connecting;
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
    const QString lost = lostAnswer();
    if (!lost.isEmpty())
        return fail(lost + QStringLiteral(", so nothing was printed."));
    const QString fault = answerFault();
    if (!fault.isEmpty())
        return fail(fault);
    // Only here did the server answer, on this thread: its words are the cause.
    return fail(refusal.arg(QString::fromUtf8(m_cups.cupsLastErrorString())));
}

QString PrintServerConnection::lostAnswer() const
{
    if (m_stopped)
        return QStringLiteral("The print was stopped");
    if (m_timedOut)
        return timedOut();
    const int error = m_cups.httpError(m_http.get());
    // An answer libcups cannot read as IPP leaves this error, and nothing
    // else on a connection that was taken.
    if (error == EINVAL)
        return QStringLiteral("The server at \"%1\" gave an answer that is not IPP").arg(m_server);
    if (error != 0) {
        return QStringLiteral("The connection to the print system (CUPS) at \"%1\" failed: %2")
            .arg(m_server, systemError(error));
    }
    return QString();
}

QString PrintServerConnection::answerFault() const
{
    const ipp_status_t status = m_cups.cupsLastError();
    const http_status_t answer = m_cups.httpGetStatus(m_http.get());
    // The password callback answers none (see PrintServer).
    if (status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED ||
        status == IPP_STATUS_ERROR_NOT_AUTHORIZED || answer == HTTP_STATUS_UNAUTHORIZED) {
        return QStringLiteral("The print server at \"%1\" asks for a login; printing needs a "
                              "server that accepts this user without one. Nothing was printed.")
            .arg(m_server);
    }
    if (answer == HTTP_STATUS_NOT_FOUND) {
        return QStringLiteral("The server at \"%1\" cannot print: Not a CUPS server (HTTP 404). "
                              "Nothing was printed.")
            .arg(m_server);
    }
    return QString();
}

QString PrintServerConnection::timedOut() const
{
    const QString patience = seconds(this->patience());
    switch (m_stage) {
    case Stage::Sending:
        return QStringLiteral("The print system (CUPS) at \"%1\" stopped taking the print job: "
                              "it took nothing for %2 seconds, after %3 of its %4 bytes")
            .arg(m_server, patience)
            .arg(m_sent)
            .arg(m_documentSize);
    case Stage::Answering:
        return QStringLiteral("The print system (CUPS) at \"%1\" took the whole print job but did "
                              "not answer within %2 seconds")
            .arg(m_server, patience);
    case Stage::Asking:
        break;
    }
    return QStringLiteral("The print system (CUPS) at \"%1\" took the connection but did not "
                          "answer within %2 seconds")
        .arg(m_server, patience);
}

QString PrintServerConnection::unreachable(const QString &cause) const
{
    return QStringLiteral("The print system (CUPS) cannot be reached at \"%1\": %2. Nothing was "
                          "printed.")
        .arg(m_server, cause);
}

std::chrono::milliseconds PrintServerConnection::patience() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_patience);
}

std::chrono::milliseconds PrintServerConnection::remaining() const
{
    return std::max(
        0ms, std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()));
}
