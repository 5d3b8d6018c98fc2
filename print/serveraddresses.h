#pragma once

#include <QString>
#include <QStringList>

#include <cups/http.h>

#include <chrono>
#include <functional>
#include <vector>

// The addresses of a print server, looked up here rather than by libcups so
// that the lookup ends by the print's deadline, a name that does not resolve
// is reported as such, and a failed connection can be tried once more to
// learn why it failed.
class ServerAddresses
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Lookup { Found, Failed, TimedOut, Stopped };

    // host is a name, an address (an IPv6 one with or without its brackets)
    // or the path of a local socket. stopRequested, when set, is asked while
    // the lookup waits.
    Lookup lookUp(const char *host, int port, Clock::time_point deadline,
                  const std::function<bool()> &stopRequested);
    QString errorString() const { return m_error; }

    // The list for httpConnect2(), which copies it.
    http_addrlist_t *list() { return m_items.empty() ? nullptr : m_items.data(); }
    // Each address with the errno of a connection attempt to it, tried in
    // turn until one is taken: 0 if one is, ETIMEDOUT for one not taken
    // within msec.
    struct Attempt
    {
        QString address;
        int error = 0;
    };
    std::vector<Attempt> connectionErrors(int msec) const;

private:
    Lookup resolve(const char *host, int port, Clock::time_point deadline,
                   const std::function<bool()> &stopRequested);
    void link();

    std::vector<http_addrlist_t> m_items;
    QString m_error;
};
