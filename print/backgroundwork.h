#pragma once

#include <functional>

// Runs work on a pooled thread and returns once it has ended, handling
// the calling thread's events meanwhile: a window stays painted and answers
// its user while the work waits, for a print server for instance. The caller
// keeps whatever the work must not be used for meanwhile out of reach.
void runInBackground(const std::function<void()> &work);
