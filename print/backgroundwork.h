#pragma once

#include <functional>
#include <memory>

// Work on a pooled thread, started when made, that the calling thread waits
// for while handling its events: a window stays painted and answers its user
// while the work waits, for a print server for instance. Between the start
// and the wait the calling thread is free to do work of its own beside it.
// The caller keeps whatever the work must not be used for meanwhile out of
// reach.
class BackgroundWork
{
public:
    explicit BackgroundWork(std::function<void()> work);
    // Waits for the work, without handling events, if wait() was not called.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork &) = delete;
    BackgroundWork &operator=(const BackgroundWork &) = delete;

    // Returns once the work has ended, handling the calling thread's events
    // meanwhile.
    void wait();

private:
    struct State;
    std::shared_ptr<State> m_state;
    bool m_waited = false;
};

// Runs work on a pooled thread and returns once it has ended, handling the
// calling thread's events meanwhile.
void runInBackground(const std::function<void()> &work);
