#include "backgroundwork.h"

#include <QEventLoop>

#include <csignal>
#include <pthread.h>
#include <thread>

namespace {

// A write to a connection the other end has closed must fail with EPIPE, not
// end the program: the signal is sent to the writing thread, which ignores it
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
    std::thread worker([&] {
        blockBrokenPipeSignal();
        work();
        // Queued, so that a worker done before the loop runs still ends it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}
