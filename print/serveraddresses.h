#pragma once

#include <QString>

#include <cups/http.h>

#include <vector>

// The addresses of a print server, looked up here rather than by libcups so
// that a name that does not resolve is reported as such, and so that a failed
// connection can be tried once more to learn why it failed.
class ServerAddresses
{
public:
    // host is a name, an address or the path of a local socket.
    bool lookUp(const char *host, int port);
    QString errorString() const { return m_error; }

    // The list for httpConnect2(), which copies it.
    http_addrlist_t *list() { return m_items.empty() ? nullptr : m_items.data(); }
    // The errno of a connection attempt to the first address, 0 if it
    // succeeds, ETIMEDOUT if it has not ended within msec.
    int connectionError(int msec) const;

private:
    void link();

    std::vector<http_addrlist_t> m_items;
    QString m_error;
};
