#include "print/backgroundwork.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QThreadPool>

#include <csignal>
#include <memory>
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

void runInBackground(const std::function<void()> &work)
{
    QEventLoop loop;
    const auto finished = std::make_shared<QSemaphore>();
    // A pooled thread lives on for a while: libcups keeps what it has set up
    // for a thread (its user, language and settings) for the next print.
    QThreadPool::globalInstance()->start([&work, &loop, finished] {
        blockBrokenPipeSignal();
        work();
        // Queued, so that work done before the loop runs still ends it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        finished->release();
    });
    loop.exec();
    finished->acquire();
}
