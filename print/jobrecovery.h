#pragma once

#include "print/cupslibrary.h"

#include <QByteArray>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

// What a print does when the server's answer to its job was lost: on a
// connection of its own, it learns what became of the job, and cancels one
// that must not print. It has a short budget of its own, so that the print
// is still reported soon, and nothing stops it early: a job left behind
// would print unasked.
class JobRecovery
{
public:
    using Clock = std::chrono::steady_clock;

    // The longest the whole recovery may take.
    static constexpr std::chrono::milliseconds longest{5000};

    enum class State {
        Taken,    // the server holds the whole job: it prints, or has printed
        Incoming, // its document has not all arrived
        Ended,    // canceled or aborted: it does not print
        Unknown,  // the server did not tell
    };

    JobRecovery(const CupsLibrary &cups, const QByteArray &host, int port,
                http_addrlist_t *addresses, const QByteArray &printerUri,
                std::chrono::milliseconds budget);
    // The server's connection calls back into the recovery.
    JobRecovery(const JobRecovery &) = delete;
    JobRecovery &operator=(const JobRecovery &) = delete;

    State stateOf(int job);
    // The not yet completed job of this user and this name, made at or after
    // since on the server's clock; 0 when there is none, nothing when that
    // cannot be learnt.
    std::optional<int> findJob(const QByteArray &name, std::time_t since);
    bool cancel(int job);

private:
    using Http = std::unique_ptr<http_t, decltype(&::httpClose)>;

    static int keepWaiting(http_t *http, void *recovery);
    bool connected();
    ipp_t *ask(ipp_t *request, const char *resource);
    ipp_t *newRequest(ipp_op_t operation) const;

    const CupsLibrary &m_cups;
    const Clock::time_point m_deadline;
    const QByteArray m_printerUri;
    Http m_http;
};
