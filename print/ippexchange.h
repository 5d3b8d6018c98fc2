#pragma once

#include "print/cupslibrary.h"

#include <QByteArray>

#include <functional>
#include <memory>

struct IppDeleter
{
    decltype(&::ippDelete) deleteIpp;
    void operator()(ipp_t *ipp) const { deleteIpp(ipp); }
};
using IppMessage = std::unique_ptr<ipp_t, IppDeleter>;

// One IPP request and its answer on a connection, run here rather than by
// libcups, whose own calls wait only on silence: an answer that keeps coming,
// or a redirect that libcups follows again and again, would hold them for as
// long as the server likes. Here the answer is read through a callback that
// asks the owner whether to go on, holds it to a size, and takes it only for
// the request it answers; a redirect is not followed but told. libcups reads
// an HTTP header whole, however long it goes on, so on a connection that is
// not encrypted the header is first waited for here, looking at what has
// come without taking it.
//
// The owner bounds silence with the connection's own timeout callback
// (httpSetTimeout), asking the same question as ended.
class IppExchange
{
public:
    static constexpr qsizetype answerCap = 1 << 20;
    static constexpr qsizetype headerCap = 64 * 1024;

    enum class Fault {
        None,
        Ended,          // ended() said so: the deadline passed, or a stop was asked for
        Connection,     // the connection failed; httpError() tells how
        NotIpp,         // an answer that is not IPP
        TooLarge,       // an answer longer than answerCap
        LongHeader,     // an HTTP header longer than headerCap
        ForeignRequest, // an answer to another request
        Redirected,     // sent elsewhere: location() tells where
        Login,          // asks for a login
        NotFound,       // HTTP 404: no print server at all
        HttpError,      // another HTTP refusal: httpStatus() tells it
    };

    // reconnectTimeout bounds the connection made anew when the last
    // answer left it unusable.
    IppExchange(const CupsLibrary &cups, http_t *http, std::function<bool()> ended,
                int reconnectTimeout);

    // Sends request, which stays the caller's, followed by dataLength bytes
    // that the caller writes with write().
    bool send(ipp_t *request, const char *resource, qsizetype dataLength = 0);
    bool write(const char *data, qsizetype size);
    // The answer to the request sent; nothing, fault() set, when none came
    // that can be taken.
    IppMessage answer();

    Fault fault() const { return m_fault; }
    // Whether some of an answer came before it failed.
    bool answerBegan() const { return m_answerBytes > 0 || m_headerBytes > 0; }
    int answeredRequest() const { return m_answeredRequest; }
    int request() const { return m_requestId; }
    QByteArray location() const { return m_location; }
    int httpStatus() const { return m_httpStatus; }

private:
    bool waitForHeader();
    static ssize_t readAnswer(void *exchange, ipp_uchar_t *buffer, size_t bytes);
    ssize_t readSome(ipp_uchar_t *buffer, size_t bytes);
    bool checkHead();
    void readRest();
    bool fail(Fault fault);
    Fault statusFault(http_status_t status) const;

    const CupsLibrary &m_cups;
    http_t *m_http;
    std::function<bool()> m_ended;
    int m_reconnectTimeout;
    Fault m_fault = Fault::None;
    int m_requestId = 0;
    int m_answeredRequest = 0;
    int m_httpStatus = 0;
    QByteArray m_location;
    QByteArray m_head; // the answer's first bytes: its version, status and request ID
    qsizetype m_answerBytes = 0;
    qsizetype m_headerBytes = 0; // of the HTTP header, seen coming
};
