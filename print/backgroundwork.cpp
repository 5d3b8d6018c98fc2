#include "print/backgroundwork.h"

#include <QEventLoop>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>

#include <csignal>
#include <pthread.h>

namespace {

// A write to a connection the other end has closed must fail with EPIPE, not
// end the program: the signal is sent to the writing thread, which blocks it
// this way without touching the rest of the program.
void blockBrokenPipeSignal()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

} // namespace

// Shared with the pooled thread, which may end before or during the wait.
struct BackgroundWork::State
{
    QMutex mutex;
    bool ended = false;
    QEventLoop *waiting = nullptr; // the loop of a wait under way
    QSemaphore finished;
};

BackgroundWork::BackgroundWork(std::function<void()> work) : m_state(std::make_shared<State>())
{
    // A pooled thread lives on for a while: libcups keeps what it has set up
    // for a thread (its user, language and settings) for the next print.
    QThreadPool::globalInstance()->start([work = std::move(work), state = m_state] {
        blockBrokenPipeSignal();
        work();
        {
            const QMutexLocker locker(&state->mutex);
            state->ended = true;
            // Queued, so that an end before the loop runs still ends it.
            if (state->waiting)
                QMetaObject::invokeMethod(state->waiting, &QEventLoop::quit, Qt::QueuedConnection);
        }
        state->finished.release();
    });
}

BackgroundWork::~BackgroundWork()
{
    if (!m_waited)
        m_state->finished.acquire();
}

void BackgroundWork::wait()
{
    if (m_waited)
        return;
    QEventLoop loop;
    bool running = false;
    {
        const QMutexLocker locker(&m_state->mutex);
        running = !m_state->ended;
        if (running)
            m_state->waiting = &loop;
    }
    if (running)
        loop.exec();
    {
        const QMutexLocker locker(&m_state->mutex);
        m_state->waiting = nullptr;
    }
    m_state->finished.acquire();
    m_waited = true;
}

void runInBackground(const std::function<void()> &work)
{
    BackgroundWork background(work);
    background.wait();
}
