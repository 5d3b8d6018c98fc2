#include "rv61plates/interruption.h"

#include <atomic>
#include <csignal>

namespace {

// Written by the signal handler and read on any thread, a print's included:
// only a lock-free atomic is safe for both.
std::atomic<bool> interrupted = false;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void noteInterrupt(int)
{
    interrupted.store(true);
}

} // namespace

void Interruption::catchSignals()
{
    struct sigaction action = {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART, a signal also ends a wait in poll(2) or read(2).
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A PDF written into a FIFO or a pipe whose reader went away is an error
    // to report (EPIPE), not a reason to die.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool Interruption::requested()
{
    return interrupted.load();
}
