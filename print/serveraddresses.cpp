#include "serveraddresses.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool ServerAddresses::lookUp(const char *host, int port)
{
    m_items.clear();
    if (host[0] == '/') {
        http_addrlist_t item{};
        item.addr.un.sun_family = AF_LOCAL;
        if (std::strlen(host) >= sizeof item.addr.un.sun_path) {
            m_error = QStringLiteral("the socket's path is too long");
            return false;
        }
        std::strcpy(item.addr.un.sun_path, host);
        m_items.push_back(item);
        return true;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int status = getaddrinfo(host, QByteArray::number(port).constData(), &hints, &found);
    if (status != 0) {
        m_error = status == EAI_SYSTEM ? QString::fromLocal8Bit(std::strerror(errno))
                                       : QString::fromLocal8Bit(gai_strerror(status));
        return false;
    }
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_addrlen > sizeof(http_addr_t))
            continue;
        http_addrlist_t item{};
        std::memcpy(&item.addr, entry->ai_addr, entry->ai_addrlen);
        m_items.push_back(item);
    }
    freeaddrinfo(found);
    link();
    if (m_items.empty())
        m_error = QStringLiteral("it has no address to connect to");
    return !m_items.empty();
}

void ServerAddresses::link()
{
    for (std::size_t i = 0; i + 1 < m_items.size(); ++i)
        m_items[i].next = &m_items[i + 1];
}

int ServerAddresses::connectionError(int msec) const
{
    if (m_items.empty())
        return EINVAL;
    const http_addr_t &address = m_items.front().addr;
    const int family = address.addr.sa_family;
    const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const socklen_t length = family == AF_LOCAL   ? socklen_t(sizeof address.un)
                             : family == AF_INET6 ? socklen_t(sizeof address.ipv6)
                                                  : socklen_t(sizeof address.ipv4);
    int error = connect(fd, &address.addr, length) == 0 ? 0 : errno;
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
