/*
 * Looks up a printer, checks that it can take the sheet, and submits one job to it, or lists the
 * printers there are. beginLookup does the slow part in the background and leaves its findings in
 * members; lookupResult waits for it, judges what was found, and on success keeps the connection
 * and the printer for submit. submit uses that connection up, so each job needs a lookup of its
 * own. Failures go through fail, which drops the connection, so that nothing can be submitted
 * after one.
 */
#include "print/printserver.h"

#include "print/backgroundwork.h"
#include "print/cupslibrary.h"
#include "print/printserverconnection.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

// The papers a refusal names, at most.
constexpr qsizetype shownPapers = 6;

// libcups' own asks on the terminal, where nobody may be to answer, and
// waits for ever.
const char *noPassword(const char *, http_t *, const char *, const char *, void *)
{
    // Null tells libcups that there is no password, so the request is refused instead of waiting
    // for one.
    return nullptr;
}

} // namespace

PrintServer::PrintServer(std::chrono::milliseconds deadline) : m_deadline(deadline) {}

PrintServer::~PrintServer() = default;

// Handed to a connection when that is made, so set it before beginLookup or listPrinters; one
// already open keeps what it was given.
void PrintServer::setStopRequest(std::function<bool()> stopRequested)
{
    m_stopRequested = std::move(stopRequested);
}

std::optional<Printer> PrintServer::findPrinter(const QString &name, const QByteArray &media)
{
    beginLookup(name, media);
    return lookupResult();
}

// The work writes m_cups, m_connection and m_found from another thread. Leave them alone until
// lookupResult has waited for it.
void PrintServer::beginLookup(const QString &name, const QByteArray &media)
{
    m_lookup.reset();
    m_connection.reset();
    m_printerName.clear();
    m_printer = Printer();
    m_serverName.clear();
    m_noSuchPrinter = false;
    m_found.reset();
    m_lookupMedia = media;
    // Taken before the work is handed over, so that time spent until it starts counts as well.
    const PrintServerConnection::Clock::time_point deadline =
        PrintServerConnection::Clock::now() + m_deadline;
    // Loading libcups is part of the wait: it is slow the first time.
    m_lookup = std::make_unique<BackgroundWork>([this, name, media, deadline] {
        if (!m_cups)
            m_cups = std::make_unique<CupsLibrary>();
        // Nothing is reported from here; lookupResult asks the library again and words the error.
        if (!m_cups->isLoaded())
            return;
        m_cups->cupsSetPasswordCB2(noPassword, nullptr);
        m_connection = std::make_unique<PrintServerConnection>(*m_cups, deadline);
        m_connection->setStopRequest(m_stopRequested);
        if (!m_connection->open())
            return;
        m_found = name.isEmpty() ? m_connection->defaultPrinter()
                                 : m_connection->namedPrinter(name.toUtf8());
        // lookupResult refuses a stopped or rejecting printer, so no time is spent on the margins
        // of one.
        if (m_found && !media.isEmpty() && !m_found->stopped && m_found->acceptingJobs) {
            // The answer is long to read and only warned about: it may take
            // the time left.
            m_found->margins = m_connection->unprintableMargins(media);
        }
    });
}

std::optional<Printer> PrintServer::lookupResult()
{
    if (!m_lookup)
        return fail(QStringLiteral("No printer was looked up to print on."));
    // From here on the members the work wrote are this thread's again. If the library is loaded,
    // m_connection is set too, even when opening it failed.
    m_lookup->wait();
    m_lookup.reset();
    if (!m_cups->isLoaded()) {
        return fail(QStringLiteral(
                        "The print system (CUPS) is not installed, so nothing can be printed: %1")
                        .arg(m_cups->errorString()));
    }
    // Takes the result out, so that m_found does not keep it for another call.
    std::optional<Printer> printer = std::exchange(m_found, std::nullopt);
    m_serverName = m_connection->serverName();
    if (!printer) {
        // Read before fail, which destroys the connection that knows it.
        m_noSuchPrinter = m_connection->noSuchPrinter();
        return fail(m_connection->errorString());
    }
    m_printerName = printer->shownName();

    // A stopped queue still takes jobs and only holds them, so CUPS would
    // accept a job that does not print.
    if (printer->stopped) {
        return fail(
            QStringLiteral("The printer \"%1\" is stopped, so it cannot print now. Start it again "
                           "in the system's printer settings, then print again.")
                .arg(m_printerName));
    }
    if (!printer->acceptingJobs) {
        return fail(
            QStringLiteral("The printer \"%1\" does not accept print jobs now. Let it accept jobs "
                           "again in the system's printer settings, then print again.")
                .arg(m_printerName));
    }
    // checkPaper has already set the error through fail.
    if (!m_lookupMedia.isEmpty() && !checkPaper(*printer, m_lookupMedia))
        return std::nullopt;
    // Kept for submit, which takes the printer's lpoptions from it; the copy comes after
    // checkPaper, which may have added a note.
    m_printer = *printer;
    return printer;
}

std::optional<QList<PrinterList::Entry>> PrintServer::listPrinters()
{
    if (!startConnection())
        return std::nullopt;
    std::optional<QList<PrinterList::Entry>> printers;
    // The work fills a local by reference, and the connection is used right after, so inBackground
    // may return only once the work is done.
    inBackground([&] {
        if (m_connection->open())
            printers = m_connection->printers();
    });
    m_serverName = m_connection->serverName();
    if (!printers)
        fail(m_connection->errorString());
    // Listing leaves no connection behind, and startConnection dropped that of an earlier lookup:
    // a job needs a new lookup after it.
    m_connection.reset();
    return printers;
}

// False means that fail has set the error and there is no connection; on true one is made but not
// yet opened.
bool PrintServer::startConnection()
{
    m_connection.reset();
    m_printerName.clear();
    m_printer = Printer();
    m_serverName.clear();
    m_noSuchPrinter = false;
    if (!m_cups)
        m_cups = std::make_unique<CupsLibrary>();
    if (!m_cups->isLoaded()) {
        fail(QStringLiteral(
                 "The print system (CUPS) is not installed, so nothing can be printed: %1")
                 .arg(m_cups->errorString()));
        return false;
    }
    m_connection = std::make_unique<PrintServerConnection>(
        *m_cups, PrintServerConnection::Clock::now() + m_deadline);
    m_connection->setStopRequest(m_stopRequested);
    return true;
}

// A queue that lists the sizes it has, none of them the sheet's, would
// print the sheet scaled or moved onto another paper; one that lists none
// (a raw queue, a generic driver) takes any.
bool PrintServer::checkPaper(Printer &printer, const QByteArray &media)
{
    const std::optional<Paper> sheet = m_connection->paperOf(media);
    // A sheet whose size cannot be told is let through as well, since there is nothing to compare.
    if (!sheet || printer.papers.isEmpty())
        return true;
    const auto fitsSheet = [&](const Paper &paper) {
        // The sheet is one size, so its smallest is its size. A sheet of 2900 x 9000 fits a paper
        // of 2950 x 9050, within the 100 that Paper allows, but not one of 6200 x 9000.
        return paper.fits(sheet->minWidth, sheet->minLength);
    };
    if (std::none_of(printer.papers.cbegin(), printer.papers.cend(), fitsSheet)) {
        QStringList papers;
        for (const Paper &paper : std::as_const(printer.papers)) {
            // Looked at before adding, so six papers are all named without dots, and a seventh
            // turns into "...".
            if (papers.size() == shownPapers) {
                papers += QStringLiteral("...");
                break;
            }
            papers += paper.shown();
        }
        fail(QStringLiteral("The printer \"%1\" has no paper of the sheet's size: the sheet is %2, "
                            "and the printer has %3. Nothing was printed.")
                 .arg(printer.shownName(), sheet->shown(), papers.join(QStringLiteral(", "))));
        return false;
    }
    // From here the job is possible, and a mismatch only leaves a note. The loaded papers are
    // looked at only when the default fits or its size is not known, so there is one note at most.
    const std::optional<Paper> defaultPaper = m_connection->paperOf(printer.mediaName.toUtf8());
    if (defaultPaper && !fitsSheet(*defaultPaper)) {
        printer.paperNote = QStringLiteral("the printer's default is %1; the job asks for %2")
                                .arg(defaultPaper->name, sheet->name);
    } else if (!printer.loaded.isEmpty() &&
               std::none_of(printer.loaded.cbegin(), printer.loaded.cend(), fitsSheet)) {
        printer.paperNote = QStringLiteral("the printer has %1 loaded; the job asks for %2")
                                .arg(printer.loaded.constFirst().name, sheet->name);
    }
    return true;
}

JobFate PrintServer::submit(const char *title, const QByteArray &document,
                            const JobAttributes &attributes)
{
    // Also the answer to a second submit after one lookup, as the first took the connection away.
    if (!m_connection)
        return {JobFate::Outcome::NotPrinted, 0,
                QStringLiteral("No printer was found to print on."), QString()};
    // The connection ends with the job, whatever became of it.
    const std::unique_ptr<PrintServerConnection> connection = std::move(m_connection);
    // The printer's or instance's options from lpoptions, under the job's own.
    JobAttributes merged = m_printer.options;
    // The job's value replaces that of lpoptions: sides=one-sided from the file and
    // sides=two-sided-long-edge from the job leave only the latter. A name the job gives twice
    // keeps its last value.
    for (const auto &attribute : attributes) {
        merged.removeIf([&](const auto &option) { return option.first == attribute.first; });
        merged.append(attribute);
    }
    JobFate fate;
    inBackground([&] { fate = connection->submit(title, document, merged); });
    return fate;
}

// The result is always empty; it is there so that a lookup can set the error and return in one
// statement.
std::optional<Printer> PrintServer::fail(const QString &message)
{
    m_connection.reset();
    m_error = message;
    return std::nullopt;
}

// m_cups must be set and loaded before this is called, as the work uses it at once.
void PrintServer::inBackground(const std::function<void()> &work) const
{
    runInBackground([&] {
        // Kept per thread, and a pooled thread may be new.
        m_cups->cupsSetPasswordCB2(noPassword, nullptr);
        work();
    });
}
