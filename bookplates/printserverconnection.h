#pragma once

#include "cupslibrary.h"
#include "serveraddresses.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// One connection of the program's own to the CUPS scheduler, for the lookup
// of the default printer and the job that follows. Its calls wait for the
// server, so they belong on a thread other than the window's; one thread at
// a time uses it, and the one that made a call reads its errorString().
//
// Every wait for an answer on the connection, also after libcups has made
// it anew, ends at the deadline it was made with: a server that takes the
// connection and never answers is reported then, with the time-out as its
// cause. (A connection libcups makes anew on its own may wait its own 30 s
// to be taken; that happens only after the server has dropped this one.) A
// failure is reported by what happened on the connection; what the server
// said is used only when it answered.
class PrintServerConnection
{
public:
    using Clock = std::chrono::steady_clock;

    // Longest wait for a connection to be taken, within the deadline.
    static constexpr std::chrono::milliseconds connectTimeout{5000};

    struct Printer
    {
        QString name;
        bool stopped = false;
        bool acceptingJobs = true;
        // The default media in hundredths of millimetres; 0 when not told.
        int mediaWidth = 0;
        int mediaLength = 0;
        QString mediaName;
    };

    PrintServerConnection(const CupsLibrary &cups, Clock::time_point deadline);

    // Connects to the scheduler libcups is set up for (CUPS_SERVER,
    // client.conf or the local one).
    bool open();
    // The user's default printer as the scheduler describes it.
    std::optional<Printer> defaultPrinter();
    // Submits document as one job to that printer; its ID, or 0 when it was
    // not accepted.
    int submit(const char *title, const QByteArray &document);

    QString errorString() const { return m_error; }

private:
    using Http = std::unique_ptr<http_t, decltype(&::httpClose)>;
    struct DestFreer
    {
        decltype(&::cupsFreeDests) freeDests;
        void operator()(cups_dest_t *dest) const { freeDests(1, dest); }
    };
    using Dest = std::unique_ptr<cups_dest_t, DestFreer>;

    static int keepWaiting(http_t *http, void *connection);
    bool connectWithin(std::chrono::milliseconds timeout);
    QByteArray defaultPrinterName() const;
    int createJob(const char *title);
    QByteArray destOption(const char *name) const;
    bool fail(const QString &message);
    // After a failed call: the connection's own failure if it had one, else
    // the server's answer, put as refusing what was asked.
    bool failCall(const QString &refusal);
    QString unreachable(const QString &cause) const;
    std::chrono::milliseconds remaining() const;

    const CupsLibrary &m_cups;
    const Clock::time_point m_start;
    const Clock::time_point m_deadline;
    ServerAddresses m_addresses;
    Http m_http;
    Dest m_dest;
    QString m_server; // as a user names it: host:port or the socket's path
    QString m_error;
    bool m_timedOut = false;
};
