/*
 * Talks to a CUPS server over a libcups connection: it resolves and connects, looks up a printer
 * with its lpoptions options and its papers, and prints a document as a Create-Job followed by a
 * Send-Document. open() comes first, then a lookup, then submit(), because the job goes to the
 * name, URI and kind that describe() stored. Each exchange leaves its fault, status and message in
 * members, which the error texts read before the next exchange overwrites them. Waits on the
 * connection end through mustEnd(), which weighs the stop request and one movable deadline. When a
 * job's answer is lost, a second connection finds, judges or cancels the job, so the fate returned
 * tells whether it may still print.
 */
#include "print/printserverconnection.h"

#include <QRandomGenerator>
#include <QStringList>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <thread>

using namespace std::chrono_literals;

namespace {

// How often a wait looks at the deadline: a report comes at most this late.
constexpr double waitPeriodSeconds = 0.25;
// How often, at the least, the sending of a document looks at what has left
// the machine.
constexpr auto sendingPeriod = 20ms;
// A document goes in pieces of this size, each written only when the
// socket has room for it, so that no write waits long for the link.
constexpr qsizetype uploadPiece = 16 * 1024;
// The members of a class asked about, at most.
constexpr qsizetype membersAsked = 32;

// strerror() answers in the encoding of the locale, not in UTF-8, hence the local conversion.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A name that starts with a slash is the path of a socket and has no port to show.
// "/run/cups/cups.sock" stays as it is, "localhost" with 631 becomes "localhost:631", and "::1"
// with 631 becomes "[::1]:631". A name already in brackets is not wrapped again.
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

// What a printer's lookup asks of it: its name and address, its state, and
// the papers it has.
const char *const describedAttributes[] = {
    "printer-name",        "printer-uri-supported",     "printer-state",
    "printer-type",        "printer-is-accepting-jobs", "member-names",
    "media-default",       "media-supported",           "media-ready",
    "media-size-supported"};

// Options of lpoptions that would move or shrink what is drawn, whose
// places on the page are fixed: by name, and by the start of a name.
const char *const layoutOptions[] = {
    "fit-to-page",           "fitplot",   "scaling", "natural-scaling", "ppi",
    "orientation-requested", "landscape", "mirror",  "print-scaling",   "position"};
// A prefix covers a family of options: "number-up" also catches "number-up-layout", and "page-"
// catches "page-left" as well as "page-ranges".
const char *const layoutOptionPrefixes[] = {"number-up", "page-"};

// Compares in lower case, so "Number-Up" is caught like "number-up". The names in layoutOptions
// must match in full: "scaling" is caught, "scaling-x" is not. Entries of both tables have to be
// in lower case, or they would never match.
bool movesTheLayout(const QByteArray &option)
{
    const QByteArray name = option.toLower();
    return std::any_of(std::begin(layoutOptions), std::end(layoutOptions),
                       [&](const char *known) { return name == known; }) ||
           std::any_of(std::begin(layoutOptionPrefixes), std::end(layoutOptionPrefixes),
                       [&](const char *prefix) { return name.startsWith(prefix); });
}

// Rounds to whole seconds for the messages. The patience is measured a moment after the deadline
// was set, so a wait of 14 seconds may be stored as 13999 ms; rounding still shows "14" where
// cutting off would show "13".
QString seconds(std::chrono::milliseconds time)
{
    return QString::number(std::chrono::duration<double>(time).count(), 'f', 0);
}

} // namespace

// The deadline is a point in time, but the span left until it is kept too, as m_patience: later
// waits are armed with that whole span again, and the messages name it. The connection starts
// empty and takes its deleter from the loaded libcups.
PrintServerConnection::PrintServerConnection(const CupsLibrary &cups, Clock::time_point deadline)
    : m_cups(cups), m_patience(deadline - Clock::now()), m_deadline(deadline),
      m_http(nullptr, cups.httpClose)
{}

// open() hands this function to the address lookup and mustEnd() asks it in the later waits, so it
// has to be set before open() to count in both. It may be empty, which means that nothing stops
// the waits but the deadline.
void PrintServerConnection::setStopRequest(std::function<bool()> stopRequested)
{
    m_stopRequested = std::move(stopRequested);
}

bool PrintServerConnection::open()
{
    // The thread may have printed before: the server and the encryption are
    // looked up afresh, as the user's settings may have changed since.
    m_cups.cupsSetServer(nullptr);
    // The value -1 is none of the encryption modes: it makes libcups read the setting again
    // instead of keeping the one this thread used before.
    m_cups.cupsSetEncryption(http_encryption_t(-1));
    const char *host = m_cups.cupsServer();
    const int port = m_cups.ippPort();
    m_host = host;
    m_port = port;
    m_server = displayedServer(host, port);

    // The name is resolved here and the finished list given to httpConnect2(), which would
    // otherwise resolve it itself, in a wait that neither the deadline nor the stop request could
    // end.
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
    // The callback is set before connecting, as setting up TLS already waits through it. libcups
    // keeps the pointer to this object and hands it back to keepWaiting(), so the object must stay
    // at its address while the connection lives.
    m_cups.httpSetTimeout(m_http.get(), waitPeriodSeconds, keepWaiting, this);
    // The connection gets the shorter of its own limit and what the name lookup left of the
    // deadline, so a slow lookup shortens it.
    return connectWithin(std::min(connectTimeout, remaining()));
}

// httpReconnect2()'s time bounds the TCP connection alone; a wait it reaches
// through the timeout callback is one for the server's first words, as when
// encryption (TLS) is set up.
bool PrintServerConnection::connectWithin(std::chrono::milliseconds timeout)
{
    // At least 1 ms, even when the deadline has passed: libcups takes a time of 0 here as no limit
    // at all.
    const int msec = int(std::max(timeout, 1ms).count());
    const Clock::time_point start = Clock::now();
    // Both flags work with keepWaiting(): it sets m_answerAwaited when it is called while
    // m_connecting is true. The first is cleared right after the attempt, so that later waits for
    // answers do not count as part of connecting.
    m_connecting = true;
    m_answerAwaited = false;
    const bool connected = m_cups.httpReconnect2(m_http.get(), msec, nullptr) == 0;
    m_connecting = false;
    if (connected)
        return true;
    // The order of the checks decides the message. A stop comes first, as it also makes the
    // attempt fail; then a wait past the TCP connection; only what is left is a failure of the TCP
    // connection itself, whose cause has to be found out.
    if (m_stopped)
        return fail(QStringLiteral("The print was stopped, so nothing was printed."));
    if (m_answerAwaited) {
        return fail(unreachable(QStringLiteral("it took the connection, but the secure (TLS) "
                                               "connection was not set up within %1 seconds")
                                    .arg(seconds(patience()))));
    }
    // libcups keeps no cause of a failed connection: one more try tells it.
    const bool timedOut = Clock::now() - start >= timeout;
    // An attempt that used up its time has its cause already, and a retry would only add to the
    // wait. Otherwise the addresses are tried once more for their error numbers, for at most one
    // second or the first attempt's own limit, whichever is shorter.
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

// Gives a clause without a capital or a full stop, as unreachable() sets it in the middle of its
// sentence. ETIMEDOUT is worded with the limit that was in force, which the system's own text
// would not tell.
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

// The user's own default goes before the server's, and the server is asked for its default only
// when there is none. A user default that names a missing printer is therefore an error, told by
// notThere(), and not a reason to fall back on the server's.
std::optional<Printer> PrintServerConnection::defaultPrinter()
{
    const LpOptions lpOptions = LpOptions::read();
    if (const std::optional<LpOptions::Destination> chosen = lpOptions.userDefault())
        return lookUp(lpOptions, *chosen);

    const QByteArray name = serverDefaultName();
    // An empty name has two meanings. When the server failed to answer, or refused with anything
    // but "not found", nothing is known of a default and failCall() tells the cause. A "not
    // found", or an OK answer without a name, means that there is no default, and only this case
    // sets m_noSuchPrinter.
    if (name.isEmpty()) {
        if (!answered() ||
            (m_status > IPP_STATUS_OK_EVENTS_COMPLETE && m_status != IPP_STATUS_ERROR_NOT_FOUND)) {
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
    return lookUp(lpOptions, LpOptions::parseName(name));
}

// The lpoptions files are read anew at each lookup, so a change the user made between two prints
// counts. The name is split first: "office/duplex" is the instance "duplex" of the printer
// "office".
std::optional<Printer> PrintServerConnection::namedPrinter(const QByteArray &name)
{
    return lookUp(LpOptions::read(), LpOptions::parseName(name));
}

std::optional<Printer> PrintServerConnection::lookUp(const LpOptions &lpOptions,
                                                     const LpOptions::Destination &destination)
{
    // Checked before the server is asked, as instances are defined in lpoptions files alone and
    // the server knows nothing of them. A misspelt instance thus costs no wait and is not mistaken
    // for a missing printer.
    if (!lpOptions.defines(destination)) {
        m_noSuchPrinter = true;
        fail(QStringLiteral("The printer \"%1\" has no instance \"%2\": no lpoptions file defines "
                            "%3 (lpoptions -p %3 -o NAME=VALUE makes it).")
                 .arg(QString::fromUtf8(destination.printer),
                      QString::fromUtf8(destination.instance), destination.shown()));
        return std::nullopt;
    }
    // describe() gives nothing both when the server did not answer and when it has no such
    // printer. notThere() tells the two apart by the fault and status of that exchange, so no
    // other request may come between.
    std::optional<Printer> printer = describe(destination.printer);
    if (!printer)
        return notThere(destination);
    printer->instance = QString::fromUtf8(destination.instance);
    // Options that would shift the drawing are not sent with the job but kept as text, such as
    // "number-up=2", in leftOut, so that the caller can tell of them. The others go on in options
    // in the order they were given.
    for (const auto &[option, value] : lpOptions.optionsOf(destination)) {
        if (movesTheLayout(option))
            printer->leftOut +=
                QStringLiteral("%1=%2").arg(QString::fromUtf8(option), QString::fromUtf8(value));
        else
            printer->options.append({option, value});
    }
    // The instance's paper is the one the job prints on.
    for (const auto &[option, value] : std::as_const(printer->options)) {
        // Replaces the default paper that describe() put in. With a media-default of
        // iso_a4_210x297mm and the option media=iso_a5_148x210mm, the printer comes out as 14800
        // by 21000 hundredths of a millimetre. A value whose size is not known leaves the default
        // as it was, and of several media options the last known one counts.
        if (option != "media")
            continue;
        if (const std::optional<Paper> paper = paperOf(value)) {
            printer->mediaWidth = paper->minWidth;
            printer->mediaLength = paper->minLength;
            printer->mediaName = QString::fromUtf8(value);
        }
    }
    return printer;
}

// Turns a failed describe() into the error text and returns nothing in every case. Only a clear
// "not found" from the server sets m_noSuchPrinter; a lost answer or another refusal says nothing
// about whether the printer exists.
std::optional<Printer> PrintServerConnection::notThere(const LpOptions::Destination &destination)
{
    const QString name = QString::fromUtf8(destination.printer);
    if (!answered() || m_status != IPP_STATUS_ERROR_NOT_FOUND) {
        const QString what = destination.source.isEmpty()
                                 ? QStringLiteral("The printer \"%1\" cannot be found: %2")
                                 : QStringLiteral("The default printer \"%1\" cannot be found: %2");
        failCall(what.arg(name));
        return std::nullopt;
    }
    m_noSuchPrinter = true;
    const QString lists = QStringLiteral("lpstat -p lists the printers it has");
    // The source tells where the default came from. One that starts with a slash is a file, whose
    // entry lpoptions -d can replace; another non-empty one is named as it stands; an empty one
    // means that the name did not come from a user default.
    if (destination.source.startsWith(QLatin1Char('/'))) {
        fail(QStringLiteral("The default printer in %1 names a printer that is not there: the "
                            "print system (CUPS) at \"%2\" has no printer \"%3\"; %4, and "
                            "lpoptions -d sets another default.")
                 .arg(destination.source, m_server, name, lists));
    } else if (!destination.source.isEmpty()) {
        fail(QStringLiteral("The default printer \"%1\" that %2 names is not there: the print "
                            "system (CUPS) at \"%3\" has no printer \"%1\"; %4.")
                 .arg(name, destination.source, m_server, lists));
    } else {
        fail(QStringLiteral("The print system (CUPS) at \"%1\" has no printer \"%2\"; %3.")
                 .arg(m_server, name, lists));
    }
    return std::nullopt;
}

// Asking for the name alone: unasked, the server answers with everything
// the printer can do, long to read.
QByteArray PrintServerConnection::serverDefaultName()
{
    ipp_t *request = m_cups.ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        nullptr, "printer-name");
    const IppMessage response = ask(request, "/");
    // The answer is tested first, as m_status reads OK when none came. An empty return covers
    // failure as well as a missing default, and the caller looks at the fault and the status to
    // tell which.
    if (!response || m_status > IPP_STATUS_OK_EVENTS_COMPLETE)
        return QByteArray();
    return QByteArray(m_cups.ippGetString(
        m_cups.ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME), 0, nullptr));
}

// Asks the server about one printer and stores what later requests need: its name, its URI,
// whether it is a class, and the class's members. These members change only once an answer has
// come, so after a failure they still hold what they held before.
std::optional<Printer> PrintServerConnection::describe(const QByteArray &name)
{
    char uri[HTTP_MAX_URI];
    // The name is percent-encoded into the URI, so that a space or another reserved character in
    // it does not break the address.
    m_cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                            m_port, "/printers/%s", name.constData());
    ipp_t *request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, uri);
    m_cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                         int(std::size(describedAttributes)), nullptr, describedAttributes);
    const IppMessage response = ask(request, "/");
    if (!response || m_status > IPP_STATUS_OK_EVENTS_COMPLETE)
        return std::nullopt;
    ipp_t *answer = response.get();
    // Attributes may be absent from the answer. text() then gives an empty string, and number()
    // the value its caller chose, so each use below has a stated meaning for "not told".
    const auto text = [&](const char *attribute) {
        return QByteArray(m_cups.ippGetString(
            m_cups.ippFindAttribute(answer, attribute, IPP_TAG_ZERO), 0, nullptr));
    };
    const auto number = [&](const char *attribute, int otherwise) {
        ipp_attribute_t *found = m_cups.ippFindAttribute(answer, attribute, IPP_TAG_ZERO);
        return found ? m_cups.ippGetInteger(found, 0) : otherwise;
    };

    // The server's own spelling of the name is preferred, as it goes into the later paths and
    // messages; the name asked for stands in when none is told.
    const QByteArray told = text("printer-name");
    m_printerName = told.isEmpty() ? name : told;
    m_printerUri = text("printer-uri-supported");
    m_printerIsClass = (number("printer-type", 0) & CUPS_PRINTER_CLASS) != 0;
    // Emptied first, so that the members of a class looked up earlier do not stay with this
    // printer.
    m_members.clear();
    if (ipp_attribute_t *members = m_cups.ippFindAttribute(answer, "member-names", IPP_TAG_NAME)) {
        for (int i = 0; i < m_cups.ippGetCount(members) && i < membersAsked; ++i)
            m_members.append(QByteArray(m_cups.ippGetString(members, i, nullptr)));
    }

    Printer printer;
    printer.name = QString::fromUtf8(m_printerName);
    printer.isClass = m_printerIsClass;
    // A printer that does not tell its state counts as idle, and below one that does not tell
    // whether it accepts jobs counts as accepting. Silence on these points thus does not bar the
    // print; the server can still refuse the job.
    printer.stopped = number("printer-state", IPP_PSTATE_IDLE) == IPP_PSTATE_STOPPED;
    ipp_attribute_t *accepting =
        m_cups.ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    printer.acceptingJobs = !accepting || m_cups.ippGetBoolean(accepting, 0);
    const QByteArray media = text("media-default");
    if (const std::optional<Paper> paper = paperOf(media)) {
        printer.mediaWidth = paper->minWidth;
        printer.mediaLength = paper->minLength;
        printer.mediaName = QString::fromUtf8(media);
    }
    readPapers(answer, printer);
    return printer;
}

// The papers of media-supported and media-size-supported, and of
// media-ready; custom_min_ and custom_max_ names make one custom range.
void PrintServerConnection::readPapers(ipp_t *response, Printer &printer) const
{
    // The two ends of the custom range are names of their own and may come in either order, so
    // they are held until the whole list is read. One end without the other makes no range.
    std::optional<Paper> customMin;
    std::optional<Paper> customMax;
    if (ipp_attribute_t *names =
            m_cups.ippFindAttribute(response, "media-supported", IPP_TAG_ZERO)) {
        for (int i = 0; i < m_cups.ippGetCount(names); ++i) {
            const char *name = m_cups.ippGetString(names, i, nullptr);
            // Names whose size libcups cannot tell, such as those of trays or paper types, are
            // skipped, as there is nothing to compare a document with.
            const std::optional<Paper> paper = paperNamed(name);
            if (!paper)
                continue;
            if (std::strncmp(name, "custom_min_", 11) == 0)
                customMin = paper;
            else if (std::strncmp(name, "custom_max_", 11) == 0)
                customMax = paper;
            else
                printer.papers.append(*paper);
        }
    }
    // From custom_min_3x5in and custom_max_8.5x14in comes one paper with widths from 7620 to 21590
    // and lengths from 12700 to 35560, in hundredths of a millimetre. It is added before the sizes
    // below are read, so a size within the range is not listed again.
    if (customMin && customMax) {
        printer.papers.append(Paper{.name = QStringLiteral("custom"),
                                    .minWidth = customMin->minWidth,
                                    .maxWidth = customMax->maxWidth,
                                    .minLength = customMin->minLength,
                                    .maxLength = customMax->maxLength});
    }
    if (ipp_attribute_t *sizes =
            m_cups.ippFindAttribute(response, "media-size-supported", IPP_TAG_BEGIN_COLLECTION)) {
        for (int i = 0; i < m_cups.ippGetCount(sizes); ++i) {
            ipp_t *size = m_cups.ippGetCollection(sizes, i);
            // The first index is the dimension, width then length; the second is the lower and
            // upper end. A fixed size such as 21000 by 29700 sets both ends alike, while a range
            // fills them from its two bounds.
            int ranges[2][2] = {};
            const char *dimensions[2] = {"x-dimension", "y-dimension"};
            bool told = true;
            for (int d = 0; d < 2; ++d) {
                ipp_attribute_t *dimension =
                    m_cups.ippFindAttribute(size, dimensions[d], IPP_TAG_ZERO);
                // A size that lacks one dimension is dropped as a whole: the zeros left in its
                // place would read as a real measure.
                if (!dimension) {
                    told = false;
                } else if (m_cups.ippGetValueTag(dimension) == IPP_TAG_RANGE) {
                    ranges[d][0] = m_cups.ippGetRange(dimension, 0, &ranges[d][1]);
                } else {
                    ranges[d][0] = ranges[d][1] = m_cups.ippGetInteger(dimension, 0);
                }
            }
            const Paper paper{.minWidth = ranges[0][0],
                              .maxWidth = ranges[0][1],
                              .minLength = ranges[1][0],
                              .maxLength = ranges[1][1]};
            // Most sizes are named in media-supported already.
            const bool named = std::any_of(printer.papers.cbegin(), printer.papers.cend(),
                                           [&](const Paper &known) {
                                               return known.fits(paper.minWidth, paper.minLength) &&
                                                      known.fits(paper.maxWidth, paper.maxLength);
                                           });
            // A size is known already when one paper in the list holds both its smallest and its
            // largest corner. A range that merely overlaps a known paper is still added.
            if (told && !named)
                printer.papers.append(paper);
        }
    }
    // The loaded papers form a list of their own and are not checked against the supported ones.
    // Here too, names without a known size are skipped.
    if (ipp_attribute_t *ready = m_cups.ippFindAttribute(response, "media-ready", IPP_TAG_ZERO)) {
        for (int i = 0; i < m_cups.ippGetCount(ready); ++i) {
            if (const std::optional<Paper> paper =
                    paperNamed(m_cups.ippGetString(ready, i, nullptr))) {
                printer.loaded.append(*paper);
            }
        }
    }
}

std::optional<Paper> PrintServerConnection::paperOf(const QByteArray &media) const
{
    return media.isEmpty() ? std::nullopt : paperNamed(media.constData());
}

// Tries the name as a PWG one first, then as a legacy one. "iso_a4_210x297mm" gives 21000 by 29700
// with "A4" as the name to show. The smallest and largest measures are equal, as the paper has one
// fixed size, and the name as given is kept beside the shown one. A null, empty or unknown name,
// or a size that is not positive, gives nothing.
std::optional<Paper> PrintServerConnection::paperNamed(const char *name) const
{
    if (!name || !*name)
        return std::nullopt;
    const pwg_media_t *size = m_cups.pwgMediaForPWG(name);
    if (!size)
        size = m_cups.pwgMediaForLegacy(name);
    if (!size || size->width <= 0 || size->length <= 0)
        return std::nullopt;
    const QString shown = QString::fromUtf8(size->ppd && *size->ppd ? size->ppd : name);
    return Paper{shown, size->width, size->width, size->length, size->length, QByteArray(name)};
}

// The edges of the paper as its entry in media-col-database tells them:
// asked only here, as the answer is long to read.
std::optional<PaperMargins> PrintServerConnection::unprintableMargins(const QByteArray &media)
{
    // Without a known size no entry of the database could be matched, so the server is not asked.
    // The request goes to printerUri(), so the printer must have been looked up before.
    const std::optional<Paper> paper = paperOf(media);
    if (!paper)
        return std::nullopt;
    ipp_t *request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printerUri());
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        nullptr, "media-col-database");
    const IppMessage response = ask(request, "/");
    if (!response || m_status > IPP_STATUS_OK_EVENTS_COMPLETE)
        return std::nullopt;
    ipp_attribute_t *database =
        m_cups.ippFindAttribute(response.get(), "media-col-database", IPP_TAG_BEGIN_COLLECTION);
    std::optional<PaperMargins> borderless;
    // The database can hold several entries for one size, by source, type or margins. The search
    // ends at the first matching one with an edge, while an entry without edges is only
    // remembered. With 0/0/0/0 first and 423 on all sides later, the result is 423, that is 4.23
    // mm; the zeros are returned only when no bordered entry follows. Without a match there is no
    // result.
    for (int i = 0; database && i < m_cups.ippGetCount(database); ++i) {
        ipp_t *entry = m_cups.ippGetCollection(database, i);
        ipp_t *size = m_cups.ippGetCollection(
            m_cups.ippFindAttribute(entry, "media-size", IPP_TAG_BEGIN_COLLECTION), 0);
        const auto value = [&](ipp_t *collection, const char *name) {
            ipp_attribute_t *found = m_cups.ippFindAttribute(collection, name, IPP_TAG_INTEGER);
            return found ? std::optional<int>(m_cups.ippGetInteger(found, 0)) : std::nullopt;
        };
        const std::optional<int> width = size ? value(size, "x-dimension") : std::nullopt;
        const std::optional<int> length = size ? value(size, "y-dimension") : std::nullopt;
        if (!width || !length || !paper->fits(*width, *length))
            continue;
        // An edge the entry does not tell counts as 0, so an entry that tells no edges at all is
        // treated as borderless.
        const PaperMargins margins{value(entry, "media-left-margin").value_or(0),
                                   value(entry, "media-top-margin").value_or(0),
                                   value(entry, "media-right-margin").value_or(0),
                                   value(entry, "media-bottom-margin").value_or(0)};
        // A bordered entry tells the edges of a normal print.
        if (margins.left || margins.top || margins.right || margins.bottom)
            return margins;
        if (!borderless)
            borderless = margins;
    }
    return borderless;
}

// The request is freed here; the answer, when one came that can be taken.
IppMessage PrintServerConnection::ask(ipp_t *request, const char *resource)
{
    // Takes the request over whatever happens, so a caller must not use or free it after the call.
    const IppMessage owned(request, IppDeleter{m_cups.ippDelete});
    // mustEnd() is asked during the exchange's waits, and this is how a stop or the deadline
    // reaches into them.
    IppExchange exchange(
        m_cups, m_http.get(), [this] { return mustEnd(); },
        int(std::min(connectTimeout, remaining()).count()));
    IppMessage response = exchange.send(request, resource)
                              ? exchange.answer()
                              : IppMessage(nullptr, IppDeleter{m_cups.ippDelete});
    // All that the exchange learnt is copied out, as it ends with this call while the error texts
    // are made later.
    m_fault = exchange.fault();
    m_answerBegan = exchange.answerBegan();
    m_answeredRequest = exchange.answeredRequest();
    m_request = exchange.request();
    m_httpStatus = exchange.httpStatus();
    m_httpError = m_cups.httpError(m_http.get());
    m_location = exchange.location();
    // Without an answer the status is set to OK, so it means something only when an answer came:
    // callers test the answer, or answered(), before the status.
    m_status = response ? m_cups.ippGetStatusCode(response.get()) : IPP_STATUS_OK;
    const char *message =
        response ? m_cups.ippGetString(
                       m_cups.ippFindAttribute(response.get(), "status-message", IPP_TAG_TEXT), 0,
                       nullptr)
                 : nullptr;
    // The server's own words are preferred, as they can name the cause in detail; libcups'
    // standard text for the status stands in when it sent none.
    m_statusMessage = QString::fromUtf8(message ? message : m_cups.ippErrorString(m_status));
    return response;
}

ipp_t *PrintServerConnection::newRequest(ipp_op_t operation, const QByteArray &printerUri) const
{
    // The URI of the printer comes straight after the character set and language that
    // ippNewRequest() puts in, as IPP wants the target there; callers add their own attributes
    // after it. The request belongs to the caller until ask() or an IppMessage takes it.
    ipp_t *request = m_cups.ippNewRequest(operation);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        printerUri.constData());
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        m_cups.cupsUser());
    return request;
}

JobFate PrintServerConnection::submit(const char *title, const QByteArray &document,
                                      const JobAttributes &attributes)
{
    // Only the name is filled in here. The second place stays open for the server's reason, which
    // failCall() or the end of this method puts in.
    const QString refusal = QStringLiteral("The printer \"%1\" refused the print job: %2")
                                .arg(QString::fromUtf8(m_printerName));
    // Creating the job counts against the deadline of the lookup, which is not armed anew here.
    // The stage makes mustEnd() leave the progress of a document alone and gives timedOut() its
    // wording.
    m_stage = Stage::Asking;
    // Its own name finds the job again when the answer to its creation is lost.
    const QByteArray jobName =
        QByteArray(title) + ' ' + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    // Taken before the request goes out, so that the time given to the search for a lost job is
    // not later than the asking.
    const std::time_t asked = std::time(nullptr);
    const int job = createJob(jobName, attributes);
    if (job <= 0) {
        QString lost = lostAnswer();
        // An OK answer without a job's ID made a job all the same.
        if (lost.isEmpty() && answered() && m_status <= IPP_STATUS_OK_EVENTS_COMPLETE) {
            lost = QStringLiteral("The print system (CUPS) at \"%1\" gave a broken answer: it "
                                  "took the print job but %2")
                       .arg(m_server, job < 0 ? QStringLiteral("gave it the job ID %1, which is "
                                                               "not one")
                                                    .arg(job)
                                              : QStringLiteral("gave it no job ID"));
        }
        // A lost or broken answer may have left a job whose ID is not known, so it is looked for
        // by its name. Otherwise the server refused the request and there is no job to clear away.
        if (!lost.isEmpty())
            return findAndCancel(jobName, asked, lost);
        failCall(refusal);
        return {JobFate::Outcome::NotPrinted, 0, m_error, QString()};
    }
    if (sendDocument(title, job, document))
        return {JobFate::Outcome::Sent, job, QString(), waitingNote(job)};
    const QString lost = lostAnswer();
    // The server may have the whole job: cancelled now, it could have printed.
    if (m_stage == Stage::Answering && !lost.isEmpty())
        return learnFate(job, lost);
    // The job exists by now, but its document was cut short or refused, so it is cancelled rather
    // than left in the queue. The cause is the first that applies: a lost answer, an answer that
    // was not a print server's consent, or the server's own reason.
    const QString fault = answerFault();
    JobRecovery recovery = recover();
    return cancel(recovery, job,
                  !lost.isEmpty()    ? lost
                  : !fault.isEmpty() ? fault
                                     : refusal.arg(m_statusMessage));
}

// Used when the whole document has left but no usable answer came. The server is asked what became
// of the job: one it has taken counts as sent, and an ended one as not printed. One still incoming
// is not complete at the server, so it can be cancelled. When even this cannot be learnt, the user
// is told that it may print.
JobFate PrintServerConnection::learnFate(int job, const QString &lost)
{
    JobRecovery recovery = recover();
    switch (recovery.stateOf(job)) {
    case JobRecovery::State::Taken:
        return {JobFate::Outcome::Sent, job, QString(), QString()};
    case JobRecovery::State::Ended:
        return {JobFate::Outcome::NotPrinted, job,
                lost + QStringLiteral(", so nothing was printed."), QString()};
    case JobRecovery::State::Incoming:
        return cancel(recovery, job, lost);
    case JobRecovery::State::Unknown:
        break;
    }
    return {JobFate::Outcome::MayPrint, job,
            QStringLiteral("%1; what became of its job %2 could not be learnt, so it may still "
                           "print: lpstat -o lists it.")
                .arg(lost)
                .arg(job),
            QString()};
}

JobFate PrintServerConnection::findAndCancel(const QByteArray &jobName, std::time_t asked,
                                             const QString &lost)
{
    JobRecovery recovery = recover();
    const std::optional<int> job = recovery.findJob(jobName, asked);
    // The two kinds of "no job" differ: no value means that the search itself failed, so a job may
    // be left behind, while 0 means that the server answered and has none.
    if (!job) {
        return {JobFate::Outcome::MayPrint, 0,
                lost + QStringLiteral("; whether it made a job could not be learnt, so one may be "
                                      "left to print: lpstat -o lists the jobs."),
                QString()};
    }
    if (*job == 0)
        return {JobFate::Outcome::NotPrinted, 0, lost + QStringLiteral(", so nothing was printed."),
                QString()};
    return cancel(recovery, *job, lost);
}

JobFate PrintServerConnection::cancel(JobRecovery &recovery, int job, const QString &cause)
{
    // A cause that is a whole sentence already says nothing was printed.
    const QString ending =
        cause.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(", so nothing was printed.");
    // Only a cancel that succeeded allows the words "nothing was printed". After any other result
    // the fate is MayPrint, and the text gives the job's number so that the user can look for it.
    if (recovery.cancel(job))
        return {JobFate::Outcome::NotPrinted, job, cause + ending, QString()};
    return {JobFate::Outcome::MayPrint, job,
            QStringLiteral("%1; its job %2 could not be cancelled, so it may still print: lpstat "
                           "-o lists it.")
                .arg(cause)
                .arg(job),
            QString()};
}

// On a connection of its own: this one may be in the middle of a document.
JobRecovery PrintServerConnection::recover()
{
    // The recovery gets the whole patience and not what remains of the deadline: it is often
    // needed just because the deadline has passed, and would otherwise have no time at all. The
    // addresses already found are used again, which saves a second name lookup.
    return JobRecovery(m_cups, m_host, m_port, m_addresses.list(), printerUri(),
                       std::chrono::duration_cast<std::chrono::milliseconds>(m_patience));
}

// Create-Job, asked directly: libcups' own call first looks the printer up
// again, in full. The job's ID; 0 when none came, or the broken one that did.
int PrintServerConnection::createJob(const QByteArray &jobName, const JobAttributes &attributes)
{
    ipp_t *request = newRequest(IPP_OP_CREATE_JOB, printerUri());
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                        jobName.constData());
    addJobAttributes(request, attributes);
    const IppMessage response = ask(request, printerResource().constData());
    // All failures give 0 alike; submit() reads the fault and the status that ask() stored to tell
    // a refusal from a lost answer.
    if (!response || m_status > IPP_STATUS_OK_EVENTS_COMPLETE)
        return 0;
    ipp_attribute_t *job = m_cups.ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
    return job ? m_cups.ippGetInteger(job, 0) : 0;
}

// As lp -o gives them: libcups knows the type of each attribute.
void PrintServerConnection::addJobAttributes(ipp_t *request, const JobAttributes &attributes) const
{
    cups_option_t *list = nullptr;
    int count = 0;
    // cupsAddOption() returns the new count and replaces an option of the same name, so the count
    // must be carried along, and of two equal names the later value is sent.
    for (const auto &[name, value] : attributes)
        count = m_cups.cupsAddOption(name.constData(), value.constData(), count, &list);
    m_cups.cupsEncodeOptions2(request, count, list, IPP_TAG_JOB);
    m_cups.cupsFreeOptions(count, list);
}

// Sends the document to the job just created and waits for the answer; true only when the server
// took it. It does the work of ask() itself, since the document has to be written between the
// request and its answer.
bool PrintServerConnection::sendDocument(const char *title, int job, const QByteArray &document)
{
    const IppMessage request(newRequest(IPP_OP_SEND_DOCUMENT, printerUri()),
                             IppDeleter{m_cups.ippDelete});
    m_cups.ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    m_cups.ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                        title);
    m_cups.ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format",
                        nullptr, CUPS_FORMAT_AUTO);
    // Tells the server that no more documents follow, so that it closes the job and can print it.
    m_cups.ippAddBoolean(request.get(), IPP_TAG_OPERATION, "last-document", 1);

    m_stage = Stage::Sending;
    m_documentSize = document.size();
    // Both counts start again before the exchange does, as mustEnd() reads them in this stage. A
    // count left from a larger document would hide the progress of this one, and the deadline
    // would not move on.
    m_given = 0;
    m_taken = 0;
    // From here the deadline no longer covers the whole call: it starts afresh, and again each
    // time noteProgress() sees more bytes leave.
    rearm(m_patience);
    IppExchange exchange(
        m_cups, m_http.get(), [this] { return mustEnd(); },
        int(std::min(connectTimeout, remaining()).count()));
    const bool sent =
        exchange.send(request.get(), printerResource().constData(), document.size()) &&
        writeDocument(exchange, document);
    IppMessage response(nullptr, IppDeleter{m_cups.ippDelete});
    if (sent) {
        // The answer is waited for once the last byte has left.
        m_stage = Stage::Answering;
        // The answer gets the full patience of its own, however long the document took to send.
        rearm(m_patience);
        response = exchange.answer();
    }
    // After these lines the fault is None only when an answer came. submit() relies on that: its
    // last choice, the server's reason, is then reached only after a real refusal and not with the
    // words of an earlier exchange.
    m_fault = exchange.fault();
    // The wait for the link is the connection's own, outside the exchange.
    if (m_fault == IppExchange::Fault::None && !response)
        m_fault =
            m_timedOut || m_stopped ? IppExchange::Fault::Ended : IppExchange::Fault::Connection;
    m_answerBegan = exchange.answerBegan();
    m_answeredRequest = exchange.answeredRequest();
    m_request = exchange.request();
    m_httpStatus = exchange.httpStatus();
    m_httpError = m_cups.httpError(m_http.get());
    m_location = exchange.location();
    if (!response)
        return false;
    m_status = m_cups.ippGetStatusCode(response.get());
    m_statusMessage = QString::fromUtf8(m_cups.ippErrorString(m_status));
    return m_status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// Each piece is written once the socket has room for it, so that the write
// does not wait on the link, and the wait looks at the clock and the stop.
bool PrintServerConnection::writeDocument(IppExchange &exchange, const QByteArray &document)
{
    int sendBuffer = 0;
    socklen_t length = sizeof sendBuffer;
    const int fd = m_cups.httpGetFd(m_http.get());
    if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &length) != 0 || sendBuffer <= 0)
        sendBuffer = 4 * int(uploadPiece);
    // Linux counts its own bookkeeping in SO_SNDBUF, so half of it is taken as room for data. A
    // buffer of 87040 bytes gives a room of 43520, and a piece is written once at most 27136 bytes
    // are still queued. When the buffer is not told, 65536 is assumed, which gives 32768 and
    // 16384.
    const qsizetype room = std::max<qsizetype>(uploadPiece, sendBuffer / 2);
    while (m_given < m_documentSize) {
        if (!waitUntilTaken(room - uploadPiece))
            return false;
        // The last piece is what is left: a document of 40000 bytes goes as 16384, 16384 and 7232.
        const qsizetype piece = std::min(uploadPiece, m_documentSize - m_given);
        if (!exchange.write(document.constData() + m_given, piece))
            return false;
        m_given += piece;
        // libcups gathers writes in a buffer of its own. Bytes left there would not show in the
        // socket's queue, and noteProgress() would count them as taken though they had not been
        // sent.
        if (m_cups.httpFlushWrite(m_http.get()) < 0)
            return false;
        noteProgress();
    }
    // Waits for the queue to empty, so that the time for the answer does not begin while the link
    // is still busy with the document. An empty document passes at once.
    return waitUntilTaken(0);
}

// Waits until no more than limit bytes wait to leave this machine: looked
// at soon, as a local server takes a small job at once, then less often.
bool PrintServerConnection::waitUntilTaken(qsizetype limit)
{
    // The pauses run 1, 2, 4, 8 and 16 ms and then stay at 20. The progress is looked at before
    // the deadline, so bytes that have just left still count in its favour.
    for (auto pause = 1ms;; pause = std::min(2 * pause, sendingPeriod)) {
        noteProgress();
        if (m_given - m_taken <= limit)
            return true;
        if (mustEnd())
            return false;
        std::this_thread::sleep_for(pause);
    }
}

// What has left this machine counts as taken; each more moves the deadline on.
void PrintServerConnection::noteProgress()
{
    // The queue also holds headers and the request, which m_given does not count, so the
    // difference can fall below zero and is clamped. With 49152 bytes given and 20000 queued,
    // 29152 count as taken; with none given and 500 queued, 0.
    const qsizetype taken = std::clamp<qsizetype>(m_given - queuedBytes(), 0, m_given);
    // Only a new high counts. A reading that is equal or lower leaves the deadline alone, so a
    // stalled link runs into it.
    if (taken > m_taken) {
        m_taken = taken;
        rearm(m_patience);
    }
}

// Bytes written to the socket that the other end has not taken (on TCP:
// not acknowledged); none when the socket does not tell.
qsizetype PrintServerConnection::queuedBytes() const
{
    int queued = 0;
    // A socket that does not answer counts as empty: each piece is then taken as soon as it is
    // given, and the deadline moves on with the writing instead.
    if (ioctl(m_cups.httpGetFd(m_http.get()), SIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

// A job that was sent may wait instead of printing: held, or on a stopped
// printer (for a class, one whose members are all stopped). Asked within a
// short time of its own; unanswered, nothing is said.
QString PrintServerConnection::waitingNote(int job)
{
    m_stage = Stage::Asking;
    // This one span covers all the questions below, to the job, the printer and each member of a
    // class, as it is not armed again between them. The job is already sent, so a failure here
    // costs only the note.
    rearm(std::min<Clock::duration>(m_patience, noteTimeout));
    ipp_t *request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES, printerUri());
    m_cups.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    const char *const wanted[] = {"job-state", "job-state-reasons"};
    m_cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                         nullptr, wanted);
    const IppMessage response = ask(request, "/jobs/");
    if (!response || m_status > IPP_STATUS_OK_EVENTS_COMPLETE)
        return QString();
    const int state =
        m_cups.ippGetInteger(m_cups.ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM), 0);
    QStringList reasons;
    if (ipp_attribute_t *told =
            m_cups.ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < m_cups.ippGetCount(told); ++i) {
            const QString reason = QString::fromUtf8(m_cups.ippGetString(told, i, nullptr));
            // These reasons say nothing of why a job is held, so they are left out of the note.
            if (reason != u"job-incoming" && reason != u"job-printing" && reason != u"none")
                reasons += reason;
        }
    }
    // A held job whose remaining reasons are empty gets no text here but goes on to the check for
    // a stopped printer.
    if (state == IPP_JSTATE_HELD && !reasons.isEmpty()) {
        return QStringLiteral("sent, but held until released: %1; lp -i %2 -H resume releases it")
            .arg(reasons.join(QStringLiteral(", ")))
            .arg(job);
    }
    // In any other state, such as printing or done, the job is not waiting. A state the server did
    // not tell reads as 0 and ends here too.
    if (state != IPP_JSTATE_PENDING && state != IPP_JSTATE_HELD)
        return QString();
    if (!m_printerIsClass) {
        if (!printerStopped(printerUri()))
            return QString();
        return QStringLiteral("sent, but the printer is stopped: it prints once the printer is "
                              "started again (cupsenable %1)")
            .arg(QString::fromUtf8(m_printerName));
    }
    if (m_members.isEmpty())
        return QString();
    for (const QByteArray &member : std::as_const(m_members)) {
        char uri[HTTP_MAX_URI];
        m_cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                                m_port, "/printers/%s", member.constData());
        // One member that is not stopped is enough for the class to print, so the search ends
        // there. A member that does not answer counts as not stopped, so the note below is not
        // given on a guess.
        if (!printerStopped(uri))
            return QString();
    }
    return QStringLiteral("sent, but the printer is stopped: every printer of the class \"%1\" "
                          "is stopped (%2)")
        .arg(QString::fromUtf8(m_printerName),
             QString::fromUtf8(m_members.join(QByteArrayLiteral(", "))));
}

// False means "not known to be stopped": a failed request, a refusal and a missing state all give
// it. The exchange replaces the stored fault and status.
bool PrintServerConnection::printerStopped(const QByteArray &printerUri)
{
    ipp_t *request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printerUri);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        nullptr, "printer-state");
    const IppMessage response = ask(request, "/");
    return response && m_status <= IPP_STATUS_OK_EVENTS_COMPLETE &&
           m_cups.ippGetInteger(
               m_cups.ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM), 0) ==
               IPP_PSTATE_STOPPED;
}

// The server's own URI for the printer is used when it told one. The address built from the name
// stands in otherwise, so the name must have been set by a lookup.
QByteArray PrintServerConnection::printerUri() const
{
    return m_printerUri.isEmpty() ? QByteArray("ipp://localhost/printers/") + m_printerName
                                  : m_printerUri;
}

QByteArray PrintServerConnection::printerResource() const
{
    // The HTTP path differs by kind, "/classes/floor2" for a class and "/printers/office" for a
    // printer, so it relies on the kind that describe() stored.
    return (m_printerIsClass ? QByteArray("/classes/") : QByteArray("/printers/")) + m_printerName;
}

// Moves the deadline only. A timeout that mustEnd() has already noted stays noted, so this gives
// no new life to waits that have ended.
void PrintServerConnection::rearm(Clock::duration span)
{
    m_deadline = Clock::now() + span;
}

// libcups calls this each time a read or write has waited for the period given to
// httpSetTimeout(): 1 waits on, 0 gives up. A call while connecting shows that the TCP connection
// stands and the server's words are awaited, which connectWithin() needs for its message.
int PrintServerConnection::keepWaiting(http_t *, void *connection)
{
    auto *self = static_cast<PrintServerConnection *>(connection);
    self->m_answerAwaited = self->m_answerAwaited || self->m_connecting;
    return self->mustEnd() ? 0 : 1;
}

// Both reasons to end are kept once seen, so later calls go on saying true even if the stop
// request turns false again, and the messages can still tell which it was.
bool PrintServerConnection::mustEnd()
{
    if (m_stopRequested && m_stopRequested())
        m_stopped = true;
    // Done before the clock is compared: bytes that left since the last look move the deadline on,
    // and a slow but steady link is not cut off.
    if (m_stage == Stage::Sending)
        noteProgress();
    m_timedOut = m_timedOut || Clock::now() >= m_deadline;
    return m_stopped || m_timedOut;
}

// The false lets callers that return a bool end with "return fail(...)"; those that return a
// printer ignore it and return nothing themselves.
bool PrintServerConnection::fail(const QString &message)
{
    m_error = message;
    return false;
}

// Stores the text for a request that made no job. The refusal must have exactly one place left
// open, for the server's reason: callers fill in names first, so that "... \"%1\" ...: %2" arrives
// with only %2 to fill.
bool PrintServerConnection::failCall(const QString &refusal)
{
    const QString lost = lostAnswer();
    if (!lost.isEmpty())
        return fail(lost + QStringLiteral(", so nothing was printed."));
    const QString fault = answerFault();
    if (!fault.isEmpty())
        return fail(fault);
    // Only here did the server answer: its words are the cause.
    return fail(refusal.arg(m_statusMessage));
}

// True when an IPP answer came, also one that refuses; whether it agreed is for m_status to say.
bool PrintServerConnection::answered() const
{
    return m_fault == IppExchange::Fault::None;
}

// Covers the faults after which it is not known what the server did with the request, and is empty
// for the others. Together with answerFault() it gives each fault but None exactly one text. The
// texts have no full stop, as callers go on with ", so nothing was printed." or a clause of their
// own.
QString PrintServerConnection::lostAnswer() const
{
    using Fault = IppExchange::Fault;
    switch (m_fault) {
    case Fault::Ended:
        return m_stopped ? QStringLiteral("The print was stopped") : timedOut();
    // When libcups kept no error number, EPIPE stands in, so that the text still names a cause
    // instead of "Success".
    case Fault::Connection:
        return QStringLiteral("The connection to the print system (CUPS) at \"%1\" failed: %2")
            .arg(m_server, systemError(m_httpError != 0 ? m_httpError : EPIPE));
    case Fault::NotIpp:
        return QStringLiteral("The server at \"%1\" gave an answer that is not IPP").arg(m_server);
    // The shift turns bytes into MiB, as one of 10 turns them into KiB below: 16777216 bytes would
    // read as 16 MiB.
    case Fault::TooLarge:
        return QStringLiteral("The print system (CUPS) at \"%1\" gave a broken answer: it went on "
                              "past %2 MiB")
            .arg(m_server)
            .arg(IppExchange::answerCap >> 20);
    case Fault::LongHeader:
        return QStringLiteral("The print system (CUPS) at \"%1\" gave a broken answer: its HTTP "
                              "header went on past %2 KiB")
            .arg(m_server)
            .arg(IppExchange::headerCap >> 10);
    case Fault::ForeignRequest:
        return QStringLiteral("The print system (CUPS) at \"%1\" gave a broken answer: it answered "
                              "request %2, not this one (%3)")
            .arg(m_server)
            .arg(m_answeredRequest)
            .arg(m_request);
    case Fault::None:
    case Fault::Redirected:
    case Fault::Login:
    case Fault::NotFound:
    case Fault::HttpError:
        break;
    }
    return QString();
}

// Covers the faults where the server did answer, over HTTP, but did not carry out the request, so
// these texts can say that nothing was printed. They are whole sentences with a full stop, by
// which cancel() knows to add no ending.
QString PrintServerConnection::answerFault() const
{
    using Fault = IppExchange::Fault;
    switch (m_fault) {
    case Fault::Login:
        return QStringLiteral("The print server at \"%1\" asks for a login; printing needs a "
                              "server that accepts this user without one. Nothing was printed.")
            .arg(m_server);
    case Fault::NotFound:
        return QStringLiteral("The server at \"%1\" cannot print: Not a CUPS server (HTTP 404). "
                              "Nothing was printed.")
            .arg(m_server);
    case Fault::Redirected:
        return QStringLiteral("The server at \"%1\" sent the request on to \"%2\" (HTTP %3), and "
                              "redirects are not followed: set CUPS_SERVER or client.conf to the "
                              "server that prints. Nothing was printed.")
            .arg(m_server, m_location.isEmpty() ? QStringLiteral("no address")
                                                : QString::fromUtf8(m_location))
            .arg(m_httpStatus);
    case Fault::HttpError:
        return QStringLiteral("The server at \"%1\" cannot print: it refused the request (HTTP "
                              "%2, %3). Nothing was printed.")
            .arg(m_server)
            .arg(m_httpStatus)
            .arg(QString::fromUtf8(m_cups.httpStatus(http_status_t(m_httpStatus))));
    case Fault::None:
    case Fault::Ended:
    case Fault::Connection:
    case Fault::NotIpp:
    case Fault::TooLarge:
    case Fault::LongHeader:
    case Fault::ForeignRequest:
        break;
    }
    return QString();
}

// Words the timeout by the stage it happened in, so it has to be called before the stage changes.
QString PrintServerConnection::timedOut() const
{
    // The method is called through this because the new variable of the same name already hides it
    // within its own initializer.
    const QString patience = seconds(this->patience());
    switch (m_stage) {
    case Stage::Sending:
        // "Took nothing" holds because each gain in m_taken arms the deadline anew: when it runs
        // out, the whole patience has passed without one.
        return QStringLiteral("The print system (CUPS) at \"%1\" stopped taking the print job: "
                              "it took nothing for %2 seconds, after about %3 of its %4 bytes")
            .arg(m_server, patience)
            .arg(m_taken)
            .arg(m_documentSize);
    case Stage::Answering:
        if (m_answerBegan) {
            return QStringLiteral("The print system (CUPS) at \"%1\" took the whole print job but "
                                  "did not finish its answer within %2 seconds")
                .arg(m_server, patience);
        }
        return QStringLiteral("The print system (CUPS) at \"%1\" took the whole print job but did "
                              "not answer within %2 seconds")
            .arg(m_server, patience);
    case Stage::Asking:
        break;
    }
    if (m_answerBegan) {
        return QStringLiteral(
                   "The print system (CUPS) at \"%1\" began an answer but did not finish "
                   "it within %2 seconds")
            .arg(m_server, patience);
    }
    return QStringLiteral("The print system (CUPS) at \"%1\" took the connection but did not "
                          "answer within %2 seconds")
        .arg(m_server, patience);
}

// The cause goes into the middle of the sentence and must bring neither a capital nor a full stop.
QString PrintServerConnection::unreachable(const QString &cause) const
{
    return QStringLiteral("The print system (CUPS) cannot be reached at \"%1\": %2. Nothing was "
                          "printed.")
        .arg(m_server, cause);
}

// The whole span a wait is given, for the messages; remaining() is what is left of it at this
// moment.
std::chrono::milliseconds PrintServerConnection::patience() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_patience);
}

std::chrono::milliseconds PrintServerConnection::remaining() const
{
    // Never negative, so that a deadline already passed yields a limit of 0 and not a time that
    // makes no sense to libcups.
    return std::max(
        0ms, std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()));
}
