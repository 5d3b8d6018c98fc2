#pragma once

#include "print/cupslibrary.h"
#include "print/jobrecovery.h"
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
// answer on it (also after libcups has made it anew), ends at the deadline
// it was made with: a server that takes the connection and never answers is
// reported then, with the time-out as its cause. (A connection libcups makes anew on its own may
// wait its own 30 s to be taken; that happens only after the server has dropped this one.) A
// failure is reported by what happened on the connection; what the server
// said is used only when it answered.
//
// A large document takes long to send on a slow link, so while it is being
// sent the deadline moves on with each piece the server takes: the span it
// was made with bounds each wait for progress, and then the wait for the
// answer to the whole.
//
// A job is never reported unprinted while it may print. When the answer to
// a whole document is lost, the job's state is asked (see JobRecovery):
// one the server holds whole was sent. When the answer to the job's
// creation is lost, the job is looked for by its name, unique to each
// submission, and cancelled. A job that failed half way, or was stopped by
// the caller, is cancelled. When that cannot be done, the job may print.
class PrintServerConnection
{
public:
    using Clock = std::chrono::steady_clock;

    // Longest wait for a connection to be taken, within the deadline.
    static constexpr std::chrono::milliseconds connectTimeout{5000};

    PrintServerConnection(const CupsLibrary &cups, Clock::time_point deadline);

    // Connects to the scheduler libcups is set up for (CUPS_SERVER,
    // client.conf or the local one).
    bool open();
    // The user's default printer as the scheduler describes it: the one
    // LPDEST or PRINTER names, or else the scheduler's default. (The user's
    // lpoptions files are not read: neither their default nor their options
    // for a printer count.)
    std::optional<Printer> defaultPrinter();
    // The printer of this name as the scheduler describes it.
    std::optional<Printer> namedPrinter(const QByteArray &name);
    // The unprintable edges of the printer last described, for the paper of
    // this PWG or legacy name; nothing when the printer does not tell them.
    std::optional<PaperMargins> unprintableMargins(const QByteArray &media);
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
    struct DestFreer
    {
        decltype(&::cupsFreeDests) freeDests;
        void operator()(cups_dest_t *dest) const { freeDests(1, dest); }
    };
    using Dest = std::unique_ptr<cups_dest_t, DestFreer>;

    using DestInfo = std::unique_ptr<cups_dinfo_t, decltype(&::cupsFreeDestInfo)>;
    enum class Stage { Asking, Sending, Answering };

    static int keepWaiting(http_t *http, void *connection);
    bool connectWithin(std::chrono::milliseconds timeout);
    static QString connectionFailure(int error, std::chrono::milliseconds timeout);
    cups_dest_t *destOf(const QByteArray &name, ipp_t *response) const;
    QByteArray attributeValue(ipp_attribute_t *attribute) const;
    QByteArray defaultPrinterName() const;
    std::optional<Printer> describe(const QByteArray &name);
    int createJob(const QByteArray &jobName, const JobAttributes &attributes);
    void addJobAttributes(ipp_t *request, const JobAttributes &attributes) const;
    bool sendDocument(const char *title, int job, const QByteArray &document);
    JobFate learnFate(int job, const QString &lost);
    JobFate findAndCancel(const QByteArray &jobName, std::time_t asked, const QString &lost);
    JobFate cancel(JobRecovery &recovery, int job, const QString &cause);
    JobRecovery recover();
    QByteArray printerUri() const;
    void rearm();
    QByteArray destOption(const char *name) const;
    bool fail(const QString &message);
    // After a failed call: the connection's own failure if it had one, else
    // the server's answer, put as refusing what was asked.
    bool failCall(const QString &refusal);
    // Why the answer to the last request did not come; empty when it came.
    QString lostAnswer() const;
    // What is wrong with an answer the server gave, when it is not the
    // server's refusal; empty when nothing is.
    QString answerFault() const;
    QString timedOut() const;
    QString unreachable(const QString &cause) const;
    std::chrono::milliseconds patience() const;
    std::chrono::milliseconds remaining() const;

    const CupsLibrary &m_cups;
    const Clock::duration m_patience;
    Clock::time_point m_deadline;
    ServerAddresses m_addresses;
    Http m_http;
    Dest m_dest;
    QByteArray m_host;
    int m_port = 0;
    QString m_server; // as a user names it: host:port or the socket's path
    QString m_error;
    std::function<bool()> m_stopRequested;
    Stage m_stage = Stage::Asking;
    qsizetype m_sent = 0;
    qsizetype m_documentSize = 0;
    bool m_timedOut = false;
    bool m_stopped = false;
    bool m_connecting = false;
    bool m_answerAwaited = false; // while connecting
    bool m_noSuchPrinter = false;
};
