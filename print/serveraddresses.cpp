/*
 * Turns a server's name or socket path into http_addrlist_t entries, and finds out with sockets of
 * its own why those addresses refuse a connection. A path becomes one entry directly, while a name
 * goes through the system's asynchronous resolver, whose results are copied into m_items and then
 * chained. The connection check walks the entries the last lookup left, so it has to come after
 * one. A failed lookup leaves its reason in m_error, but a stop or a timeout is told by the return
 * value alone.
 */
#include "print/serveraddresses.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How often a lookup looks at the stop request.
constexpr std::chrono::milliseconds lookupPeriod{250};

// One lookup's request, which the resolver's thread writes into until it is
// done: it must outlive a lookup that cannot be cancelled.
struct PendingLookup
{
    // The request holds bare pointers to these three members, so they must stay unchanged, and at
    // the same address, until the resolver is done.
    QByteArray host;
    QByteArray service;
    addrinfo hints{};
    gaicb request{};
};

// An IPv6 address as CUPS_SERVER gives it, in brackets, goes to the
// resolver without them.
QByteArray bareHost(const char *host)
{
    QByteArray name(host);
    // "[::1]" has 5 characters, so mid(1, 3) leaves "::1".
    if (name.startsWith('[') && name.endsWith(']'))
        name = name.mid(1, name.size() - 2);
    return name;
}

QString addressText(const http_addr_t &address)
{
    // The family decides which member of the union is valid. An IPv6 address gets brackets so that
    // its own colons stay apart from the one before the port.
    const int family = address.addr.sa_family;
    if (family == AF_LOCAL)
        return QString::fromLocal8Bit(address.un.sun_path);
    char text[INET6_ADDRSTRLEN] = {};
    if (family == AF_INET6) {
        inet_ntop(AF_INET6, &address.ipv6.sin6_addr, text, sizeof text);
        return QStringLiteral("[%1]:%2")
            .arg(QLatin1String(text))
            .arg(ntohs(address.ipv6.sin6_port));
    }
    inet_ntop(AF_INET, &address.ipv4.sin_addr, text, sizeof text);
    return QStringLiteral("%1:%2").arg(QLatin1String(text)).arg(ntohs(address.ipv4.sin_port));
}

// Tries one connection on a socket of its own, closed again either way, and returns 0 when it was
// taken, else the errno value.
int connectionError(const http_addr_t &address, int msec)
{
    const int family = address.addr.sa_family;
    const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const socklen_t length = family == AF_LOCAL   ? socklen_t(sizeof address.un)
                             : family == AF_INET6 ? socklen_t(sizeof address.ipv6)
                                                  : socklen_t(sizeof address.ipv4);
    int error = connect(fd, &address.addr, length) == 0 ? 0 : errno;
    // A non-blocking connect goes on in the background. The socket turns writable when it ends,
    // whether well or badly, so only SO_ERROR tells which; it overwrites EINPROGRESS with 0 on
    // success.
    if (error == EINPROGRESS) {
        pollfd done{fd, POLLOUT, 0};
        socklen_t size = sizeof error;
        if (poll(&done, 1, msec) <= 0)
            error = ETIMEDOUT;
        else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
    }
    close(fd);
    return error;
}

} // namespace

ServerAddresses::Lookup ServerAddresses::lookUp(const char *host, int port,
                                                Clock::time_point deadline,
                                                const std::function<bool()> &stopRequested)
{
    m_items.clear();
    if (host[0] == '/') {
        http_addrlist_t item{};
        item.addr.un.sun_family = AF_LOCAL;
        // The terminating zero needs a place too: with Linux's 108-byte sun_path, a path of 107
        // bytes fits and one of 108 is turned away, which keeps the strcpy below within bounds.
        if (std::strlen(host) >= sizeof item.addr.un.sun_path) {
            m_error = QStringLiteral("the socket's path is too long");
            return Lookup::Failed;
        }
        std::strcpy(item.addr.un.sun_path, host);
        m_items.push_back(item);
        return Lookup::Found;
    }
    const Lookup lookup = resolve(host, port, deadline, stopRequested);
    if (lookup != Lookup::Found)
        return lookup;
    link();
    if (m_items.empty()) {
        m_error = QStringLiteral("it has no address to connect to");
        return Lookup::Failed;
    }
    return Lookup::Found;
}

// The system resolver, asked without waiting for it, so that its wait ends
// by the deadline or when stopped.
ServerAddresses::Lookup ServerAddresses::resolve(const char *host, int port,
                                                 Clock::time_point deadline,
                                                 const std::function<bool()> &stopRequested)
{
    auto pending = std::make_unique<PendingLookup>();
    pending->host = bareHost(host);
    pending->service = QByteArray::number(port);
    pending->hints.ai_family = AF_UNSPEC;
    pending->hints.ai_socktype = SOCK_STREAM;
    pending->request.ar_name = pending->host.constData();
    pending->request.ar_service = pending->service.constData();
    pending->request.ar_request = &pending->hints;
    gaicb *requests[] = {&pending->request};
    // If the request cannot even be queued, status is already an error, the loop is skipped and
    // the failure is reported below.
    int status = getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr);
    if (status == 0)
        status = gai_error(&pending->request);
    for (; status == EAI_INPROGRESS; status = gai_error(&pending->request)) {
        const bool stopped = stopRequested && stopRequested();
        if (stopped || Clock::now() >= deadline) {
            // A lookup under way cannot always be cancelled: its request is
            // then left to the resolver, which writes into it when done.
            const int cancel = gai_cancel(&pending->request);
            // If the lookup had just finished, its result list is freed here. After a successful
            // cancel the resolver no longer uses the request, and the unique_ptr deletes it.
            if (cancel == EAI_NOTCANCELED)
                pending.release();
            else if (cancel == EAI_ALLDONE)
                freeaddrinfo(pending->request.ar_result);
            return stopped ? Lookup::Stopped : Lookup::TimedOut;
        }
        // With 600 ms left, the waits are at most 250, 250 and 100 ms. What gai_suspend returns
        // does not matter, as the loop reads the status afresh after each wake-up.
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::min<Clock::duration>(deadline - Clock::now(), lookupPeriod));
        const timespec wait{time_t(left.count() / 1000000000), long(left.count() % 1000000000)};
        const gaicb *waitingFor[] = {&pending->request};
        gai_suspend(waitingFor, 1, &wait);
    }
    if (status != 0) {
        m_error = status == EAI_SYSTEM ? QString::fromLocal8Bit(std::strerror(errno))
                                       : QString::fromLocal8Bit(gai_strerror(status));
        return Lookup::Failed;
    }
    addrinfo *found = pending->request.ar_result;
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        // An address larger than the union would make the memcpy below write past the entry.
        if (entry->ai_addrlen > sizeof(http_addr_t))
            continue;
        http_addrlist_t item{};
        std::memcpy(&item.addr, entry->ai_addr, entry->ai_addrlen);
        m_items.push_back(item);
    }
    freeaddrinfo(found);
    return Lookup::Found;
}

// The links are addresses of the list's own elements, so they are set once it is complete; an
// entry added later would be missing from the chain. The last entry keeps the null it was zeroed
// with, and writing i + 1 < size() keeps an empty list from wrapping around.
void ServerAddresses::link()
{
    for (std::size_t i = 0; i + 1 < m_items.size(); ++i)
        m_items[i].next = &m_items[i + 1];
}

std::vector<ServerAddresses::Attempt> ServerAddresses::connectionErrors(int msec) const
{
    std::vector<Attempt> attempts;
    for (const http_addrlist_t &item : m_items) {
        attempts.push_back({addressText(item.addr), connectionError(item.addr, msec)});
        // Later addresses are not tried once one answers, so an error of 0 can only be in the last
        // attempt. Each address may take the whole msec: three silent ones at 5000 take about 15
        // seconds.
        if (attempts.back().error == 0)
            break;
    }
    return attempts;
}
