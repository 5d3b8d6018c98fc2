/*
 * Learns over one connection of its own what became of a print job, and can cancel it. The
 * constructor fixes a deadline and connects; stateOf, findJob and cancel then each build a request
 * with newRequest and pass it to ask, which runs it through an IppExchange of its own. Only an
 * answer with a success status comes back from ask, so to its callers a null means refused, failed
 * or out of time alike. The deadline is shared by connecting and by all questions asked later, so
 * a slow first question leaves less for the next.
 */
#include "print/jobrecovery.h"

#include "print/ippexchange.h"

#include <QList>

#include <algorithm>

namespace {

// How often a wait looks at the deadline.
constexpr double waitPeriodSeconds = 0.25;

// One job of a Get-Jobs answer.
struct ListedJob
{
    int id = 0;
    QByteArray name;
    QByteArray user;
    int createdAt = 0;
};

} // namespace

// The deadline is set before connecting, at most longest away: a budget of 8000 ms becomes 5000. A
// connection that cannot be made leaves m_http null, which is told only later, when connected()
// makes each question fail.
JobRecovery::JobRecovery(const CupsLibrary &cups, const QByteArray &host, int port,
                         http_addrlist_t *addresses, const QByteArray &printerUri,
                         std::chrono::milliseconds budget)
    : m_cups(cups), m_deadline(Clock::now() + std::min(budget, longest)), m_printerUri(printerUri),
      m_http(nullptr, cups.httpClose)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
    // At least 1 ms is passed, so that a budget already spent does not turn into a zero or
    // negative timeout.
    m_http.reset(m_cups.httpConnect2(host.constData(), port, addresses, AF_UNSPEC,
                                     m_cups.cupsEncryption(), 1,
                                     int(std::max<qint64>(1, left.count())), nullptr));
    // Each quarter second of silence asks keepWaiting, so a silent server is given up soon after
    // the deadline and not only after a long timeout.
    if (m_http)
        m_cups.httpSetTimeout(m_http.get(), waitPeriodSeconds, keepWaiting, this);
}

JobRecovery::State JobRecovery::stateOf(int job)
{
    ipp_t *request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    m_cups.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    const char *const wanted[] = {"job-state", "job-state-reasons"};
    m_cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2,
                         nullptr, wanted);
    ipp_t *response = ask(request, "/jobs/");
    if (!response)
        return State::Unknown;
    // An answer without job-state gives 0, which is below IPP_JSTATE_PENDING (3) and so ends as
    // Unknown.
    const int state =
        m_cups.ippGetInteger(m_cups.ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
    const bool incoming = m_cups.ippContainsString(
        m_cups.ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD), "job-incoming");
    // The attributes belong to the response, so both values are read before it is freed.
    m_cups.ippDelete(response);
    // Canceled (7) and aborted (8) lie between pending (3) and completed (9), so they must be
    // picked out before the range is tested.
    if (state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED)
        return State::Ended;
    if (state < IPP_JSTATE_PENDING || state > IPP_JSTATE_COMPLETED)
        return State::Unknown;
    return incoming ? State::Incoming : State::Taken;
}

std::optional<int> JobRecovery::findJob(const QByteArray &name, std::time_t since)
{
    ipp_t *request = newRequest(IPP_OP_GET_JOBS);
    m_cups.ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                        "not-completed");
    const char *const wanted[] = {"job-id", "job-name", "job-originating-user-name",
                                  "time-at-creation"};
    m_cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4,
                         nullptr, wanted);
    ipp_t *response = ask(request, "/");
    if (!response)
        return std::nullopt;
    QList<ListedJob> jobs;
    for (ipp_attribute_t *attribute = m_cups.ippFirstAttribute(response); attribute;
         attribute = m_cups.ippNextAttribute(response)) {
        const char *attributeName = m_cups.ippGetName(attribute);
        if (m_cups.ippGetGroupTag(attribute) != IPP_TAG_JOB || !attributeName) {
            // An attribute outside a job, or the nameless separator between two groups, begins a
            // new blank entry, which the next job fills. Two operation attributes and a separator
            // leave three blanks: the first job fills the third, and the other two keep id 0 and
            // match nothing.
            jobs.append(ListedJob());
            continue;
        }
        if (jobs.isEmpty())
            jobs.append(ListedJob());
        ListedJob &listed = jobs.last();
        const QByteArray key(attributeName);
        if (key == "job-id")
            listed.id = m_cups.ippGetInteger(attribute, 0);
        else if (key == "job-name")
            listed.name = m_cups.ippGetString(attribute, 0, nullptr);
        else if (key == "job-originating-user-name")
            listed.user = m_cups.ippGetString(attribute, 0, nullptr);
        else if (key == "time-at-creation")
            listed.createdAt = m_cups.ippGetInteger(attribute, 0);
    }
    m_cups.ippDelete(response);
    const QByteArray user(m_cups.cupsUser());
    // The first match in the server's order is taken. A job told without a creation time keeps 0
    // and so fails any later since.
    const auto match = std::find_if(jobs.cbegin(), jobs.cend(), [&](const ListedJob &listed) {
        return listed.id > 0 && listed.name == name && listed.user == user &&
               listed.createdAt >= since;
    });
    return match == jobs.cend() ? 0 : match->id;
}

// False covers a refusal as well as no answer, so the job may still be there.
bool JobRecovery::cancel(int job)
{
    ipp_t *request = newRequest(IPP_OP_CANCEL_JOB);
    m_cups.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ipp_t *response = ask(request, "/jobs/");
    m_cups.ippDelete(response);
    return response;
}

bool JobRecovery::connected()
{
    return m_http && Clock::now() < m_deadline;
}

// The answer when the server gave one that tells of success; the request is
// freed either way.
ipp_t *JobRecovery::ask(ipp_t *request, const char *resource)
{
    // Frees the request on every way out; the exchange sends it but leaves it the caller's.
    const IppMessage owned(request, IppDeleter{m_cups.ippDelete});
    if (!connected())
        return nullptr;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now());
    IppExchange exchange(
        m_cups, m_http.get(), [this] { return Clock::now() >= m_deadline; }, int(left.count()));
    if (!exchange.send(request, resource))
        return nullptr;
    IppMessage response = exchange.answer();
    // IPP's success codes end here and its errors start at 0x0400, so a job not found (0x0406)
    // gives null.
    if (!response || m_cups.ippGetStatusCode(response.get()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return nullptr;
    // The caller now owns the answer and must pass it to ippDelete.
    return response.release();
}

// ippNewRequest has already put in the charset and language, which IPP wants first, and
// printer-uri follows them; callers add their attributes after these. The user name is the one
// findJob compares with.
ipp_t *JobRecovery::newRequest(ipp_op_t operation) const
{
    ipp_t *request = m_cups.ippNewRequest(operation);
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        m_printerUri.constData());
    m_cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        m_cups.cupsUser());
    return request;
}

// libcups goes on waiting on 1 and gives the connection up on 0.
int JobRecovery::keepWaiting(http_t *, void *recovery)
{
    return Clock::now() < static_cast<JobRecovery *>(recovery)->m_deadline ? 1 : 0;
}
