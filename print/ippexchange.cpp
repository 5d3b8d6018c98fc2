#include "print/ippexchange.h"

#include <QByteArrayView>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// An IPP message begins with its version, its status and its request ID.
constexpr qsizetype headSize = 8;

} // namespace

IppExchange::IppExchange(const CupsLibrary &cups, http_t *http, std::function<bool()> ended,
                         int reconnectTimeout)
    : m_cups(cups), m_http(http), m_ended(std::move(ended)),
      m_reconnectTimeout(std::max(1, reconnectTimeout))
{}

bool IppExchange::send(ipp_t *request, const char *resource, qsizetype dataLength)
{
    m_requestId = m_cups.ippGetRequestId(request);
    // An answer not read to its end, or one that closes the connection,
    // leaves it unusable for the next request.
    const char *connection = m_cups.httpGetField(m_http, HTTP_FIELD_CONNECTION);
    const bool closing = connection && qstricmp(connection, "close") == 0;
    if (m_cups.httpGetState(m_http) != HTTP_STATE_WAITING || closing) {
        if (m_cups.httpReconnect2(m_http, m_reconnectTimeout, nullptr) != 0)
            return fail(Fault::Connection);
    }
    // No Expect: 100-continue, whose early answer libcups would read on its
    // own, to its end.
    m_cups.httpClearFields(m_http);
    m_cups.httpSetField(m_http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    m_cups.httpSetLength(m_http, std::size_t(m_cups.ippLength(request)) + std::size_t(dataLength));
    if (m_cups.httpPost(m_http, resource) != 0)
        return fail(m_ended() ? Fault::Ended : Fault::Connection);
    m_cups.ippSetState(request, IPP_STATE_IDLE);
    for (ipp_state_t state; (state = m_cups.ippWrite(m_http, request)) != IPP_STATE_DATA;) {
        if (state == IPP_STATE_ERROR)
            return fail(m_ended() ? Fault::Ended : Fault::Connection);
    }
    return true;
}

bool IppExchange::write(const char *data, qsizetype size)
{
    if (m_cups.httpWrite2(m_http, data, std::size_t(size)) < 0)
        return fail(m_ended() ? Fault::Ended : Fault::Connection);
    return true;
}

IppMessage IppExchange::answer()
{
    http_status_t status = HTTP_STATUS_CONTINUE;
    // A connection that is waiting has no answer to update: it went wrong.
    while (status == HTTP_STATUS_CONTINUE && m_cups.httpGetState(m_http) != HTTP_STATE_WAITING &&
           !m_ended()) {
        if (!waitForHeader())
            return IppMessage(nullptr, IppDeleter{m_cups.ippDelete});
        status = m_cups.httpUpdate(m_http);
    }
    m_httpStatus = int(status);
    if (status != HTTP_STATUS_OK) {
        if (m_ended())
            fail(Fault::Ended);
        else if (status == HTTP_STATUS_ERROR || status == HTTP_STATUS_CONTINUE)
            fail(m_cups.httpError(m_http) == EINVAL ? Fault::NotIpp : Fault::Connection);
        else
            fail(statusFault(status));
        m_location = QByteArray(m_cups.httpGetField(m_http, HTTP_FIELD_LOCATION));
        return IppMessage(nullptr, IppDeleter{m_cups.ippDelete});
    }

    IppMessage response(m_cups.ippNew(), IppDeleter{m_cups.ippDelete});
    ipp_state_t state = IPP_STATE_IDLE;
    while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR)
        state = m_cups.ippReadIO(this, readAnswer, 1, nullptr, response.get());
    if (state == IPP_STATE_ERROR) {
        if (m_fault == Fault::None)
            fail(m_ended() ? Fault::Ended : Fault::NotIpp);
        return IppMessage(nullptr, IppDeleter{m_cups.ippDelete});
    }
    readRest();
    if (m_fault != Fault::None)
        return IppMessage(nullptr, IppDeleter{m_cups.ippDelete});
    return response;
}

// Until the socket holds a whole header, or libcups holds some of one
// already, or the connection has ended, which libcups then tells.
bool IppExchange::waitForHeader()
{
    if (m_cups.httpIsEncrypted(m_http) || m_cups.httpGetReady(m_http) > 0)
        return true;
    const int fd = m_cups.httpGetFd(m_http);
    QByteArray seen(headerCap, Qt::Uninitialized);
    for (;;) {
        if (m_ended())
            return fail(Fault::Ended);
        const ssize_t got =
            recv(fd, seen.data(), std::size_t(seen.size()), MSG_PEEK | MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;
        if (got > 0) {
            m_headerBytes = got;
            if (QByteArrayView(seen.constData(), got).contains("\r\n\r\n"))
                return true;
            if (got >= headerCap)
                return fail(Fault::LongHeader);
        }
        // The rest of a header comes soon; nothing, perhaps never.
        if (got > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd more{fd, POLLIN, 0};
        poll(&more, 1, 50);
    }
}

ssize_t IppExchange::readAnswer(void *exchange, ipp_uchar_t *buffer, size_t bytes)
{
    return static_cast<IppExchange *>(exchange)->readSome(buffer, bytes);
}

ssize_t IppExchange::readSome(ipp_uchar_t *buffer, size_t bytes)
{
    if (m_ended()) {
        fail(Fault::Ended);
        return -1;
    }
    if (m_answerBytes + qsizetype(bytes) > answerCap) {
        fail(Fault::TooLarge);
        return -1;
    }
    const ssize_t got = m_cups.httpRead2(m_http, reinterpret_cast<char *>(buffer), bytes);
    if (got <= 0) {
        fail(m_ended()                                             ? Fault::Ended
             : m_cups.httpError(m_http) != 0 && m_answerBytes == 0 ? Fault::Connection
                                                                   : Fault::NotIpp);
        return -1;
    }
    if (m_head.size() < headSize) {
        m_head.append(reinterpret_cast<const char *>(buffer),
                      std::min<qsizetype>(got, headSize - m_head.size()));
    }
    m_answerBytes += got;
    return checkHead() ? got : -1;
}

// Told as soon as the head is in, so that an endless answer to another
// request is not read on.
bool IppExchange::checkHead()
{
    if (m_head.size() < headSize || m_answeredRequest != 0)
        return true;
    const auto byte = [this](int at) { return uint(uchar(m_head.at(at))); };
    if (byte(0) < 1 || byte(0) > 2)
        return fail(Fault::NotIpp);
    m_answeredRequest = int((byte(4) << 24) | (byte(5) << 16) | (byte(6) << 8) | byte(7));
    if (m_answeredRequest != m_requestId)
        return fail(Fault::ForeignRequest);
    return true;
}

// What follows the message, so that the connection can take the next
// request; an answer that goes on past its message is bounded as any other.
void IppExchange::readRest()
{
    char buffer[4096];
    while (m_cups.httpGetState(m_http) != HTTP_STATE_WAITING) {
        if (m_ended()) {
            fail(Fault::Ended);
            return;
        }
        const ssize_t got = m_cups.httpRead2(m_http, buffer, sizeof buffer);
        if (got <= 0)
            return; // closed: the next request connects anew
        m_answerBytes += got;
        if (m_answerBytes > answerCap) {
            fail(Fault::TooLarge);
            return;
        }
    }
}

bool IppExchange::fail(Fault fault)
{
    if (m_fault == Fault::None)
        m_fault = fault;
    return false;
}

IppExchange::Fault IppExchange::statusFault(http_status_t status) const
{
    if (status >= HTTP_STATUS_MULTIPLE_CHOICES && status < HTTP_STATUS_BAD_REQUEST)
        return Fault::Redirected;
    if (status == HTTP_STATUS_UNAUTHORIZED)
        return Fault::Login;
    if (status == HTTP_STATUS_NOT_FOUND)
        return Fault::NotFound;
    return Fault::HttpError;
}
