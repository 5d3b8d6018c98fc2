#pragma once

#include "print/cupslibrary.h"
#include "print/ippexchange.h"
#include "print/jobrecovery.h"
#include "print/lpoptions.h"
#include "print/printerlist.h"
#include "print/printtypes.h"
#include "print/serveraddresses.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// One connection of the program's own to the CUPS scheduler, for the lookup
// of a printer and the job that follows. Its calls wait for the server, so
// they belong on a thread other than the window's; one thread at a time uses
// it, and the one that made a call reads its errorString().
//
// Every wait, for the lookup of the server's name, the connection and each
// answer on it, ends at the deadline it was made with, whatever the server
// sends: each request is run here (see IppExchange), so an answer that never
// ends, one larger than 1 MiB, one to another request and a redirect are
// each reported as such. A failure is reported by what happened on the
// connection; what the server said is used only when it answered.
//
// A large document takes long to send on a slow link, so while it is being
// sent the deadline moves on with each byte the server takes: what it has
// taken is what has left this machine (the socket's queue, SIOCOUTQ), not
// what the kernel has buffered. The span the connection was made with bounds
// each wait for progress, and the wait for the answer begins once the last
// byte has left.
//
// A job is never reported unprinted while it may print. When the answer to
// a whole document is lost, the job's state is asked (see JobRecovery):
// one the server holds whole was sent. When the answer to the job's
// creation is lost or broken, the job is looked for by its name, unique to
// each submission, and cancelled. A job that failed half way, or was stopped
// by the caller, is cancelled. When that cannot be done, the job may print.
class PrintServerConnection
{
public:
    using Clock = std::chrono::steady_clock;

    // Longest wait for a connection to be taken, within the deadline.
    static constexpr std::chrono::milliseconds connectTimeout{5000};
    // Longest wait to learn whether a job that was sent waits.
    static constexpr std::chrono::milliseconds noteTimeout{5000};

    PrintServerConnection(const CupsLibrary &cups, Clock::time_point deadline);

    // Connects to the scheduler libcups is set up for (CUPS_SERVER,
    // client.conf or the local one).
    bool open();
    // The user's default printer as lp(1) finds it (see LpOptions), else
    // the scheduler's default.
    std::optional<Printer> defaultPrinter();
    // The printer of this name, NAME or NAME/INSTANCE, as the scheduler
    // describes it.
    std::optional<Printer> namedPrinter(const QByteArray &name);
    // The server's printers with the lpoptions instances, the default first
    // (see PrinterList); nothing, errorString() set, when the server does not
    // list them.
    std::optional<QList<PrinterList::Entry>> printers();
    // The unprintable edges of the printer last described, for the paper of
    // this PWG or legacy name; nothing when the printer does not tell them.
    std::optional<PaperMargins> unprintableMargins(const QByteArray &media);
    // The size of a paper of this PWG or legacy name, as a Paper of one size;
    // nothing for a name libcups does not know.
    std::optional<Paper> paperOf(const QByteArray &media) const;
    // Asked during every wait; true stops the wait, and the call fails.
    void setStopRequest(std::function<bool()> stopRequested);
    // Submits document as one job to that printer.
    JobFate submit(const char *title, const QByteArray &document,
                   const JobAttributes &attributes = {});

    QString errorString() const { return m_error; }
    // After a failed lookup: whether the server answered, and has no printer
    // of the name asked for or no default.
    bool noSuchPrinter() const { return m_noSuchPrinter; }
    // As a user names the server: host:port, or the path of its socket.
    QString serverName() const { return m_server; }

private:
    using Http = std::unique_ptr<http_t, decltype(&::httpClose)>;
    enum class Stage { Asking, Sending, Answering };

    static int keepWaiting(http_t *http, void *connection);
    bool mustEnd();
    bool connectWithin(std::chrono::milliseconds timeout);
    static QString connectionFailure(int error, std::chrono::milliseconds timeout);
    std::optional<Printer> lookUp(const LpOptions &lpOptions,
                                  const LpOptions::Destination &destination);
    std::optional<Printer> notThere(const LpOptions::Destination &destination);
    QByteArray serverDefaultName();
    std::optional<QList<PrinterList::Queue>> queues();
    QList<PrinterList::Queue> queuesOf(ipp_t *response) const;
    bool failListing();
    std::optional<Printer> describe(const QByteArray &name);
    void readPapers(ipp_t *response, Printer &printer) const;
    std::optional<Paper> paperNamed(const char *name) const;
    IppMessage ask(ipp_t *request, const char *resource);
    ipp_t *newRequest(ipp_op_t operation, const QByteArray &printerUri) const;
    int createJob(const QByteArray &jobName, const JobAttributes &attributes);
    void addJobAttributes(ipp_t *request, const JobAttributes &attributes) const;
    bool sendDocument(const char *title, int job, const QByteArray &document);
    bool writeDocument(IppExchange &exchange, const QByteArray &document);
    bool waitUntilTaken(qsizetype limit);
    void noteProgress();
    qsizetype queuedBytes() const;
    QString waitingNote(int job);
    bool printerStopped(const QByteArray &printerUri);
    JobFate learnFate(int job, const QString &lost);
    JobFate findAndCancel(const QByteArray &jobName, std::time_t asked, const QString &lost);
    JobFate cancel(JobRecovery &recovery, int job, const QString &cause);
    JobRecovery recover();
    QByteArray printerUri() const;
    QByteArray printerResource() const;
    void rearm(Clock::duration span);
    bool fail(const QString &message);
    // After a failed call: the connection's own failure if it had one, else
    // the server's answer, put as refusing what was asked.
    bool failCall(const QString &refusal);
    // Why the answer to the last request did not come or cannot be taken,
    // when the server may have acted on the request; empty when it came.
    QString lostAnswer() const;
    // Why the server would not take the last request at all (a login, a
    // redirect, no print server); empty when it took it.
    QString answerFault() const;
    bool answered() const;
    QString timedOut() const;
    QString unreachable(const QString &cause) const;
    std::chrono::milliseconds patience() const;
    std::chrono::milliseconds remaining() const;

    const CupsLibrary &m_cups;
    const Clock::duration m_patience;
    Clock::time_point m_deadline;
    ServerAddresses m_addresses;
    Http m_http;
    QByteArray m_host;
    int m_port = 0;
    QString m_server; // as a user names it: host:port or the socket's path
    QString m_error;
    std::function<bool()> m_stopRequested;
    // The printer last described.
    QByteArray m_printerName;
    QByteArray m_printerUri;
    bool m_printerIsClass = false;
    QList<QByteArray> m_members; // of a class
    // The last request's outcome.
    IppExchange::Fault m_fault = IppExchange::Fault::None;
    bool m_answerBegan = false;
    int m_answeredRequest = 0;
    int m_request = 0;
    int m_httpStatus = 0;
    int m_httpError = 0;
    QByteArray m_location;
    ipp_status_t m_status = IPP_STATUS_OK;
    QString m_statusMessage;
    Stage m_stage = Stage::Asking;
    qsizetype m_given = 0; // of the document, to the connection
    qsizetype m_taken = 0; // of the document, gone from this machine
    qsizetype m_documentSize = 0;
    bool m_timedOut = false;
    bool m_stopped = false;
    bool m_connecting = false;
    bool m_answerAwaited = false; // while connecting
    bool m_noSuchPrinter = false;
};
