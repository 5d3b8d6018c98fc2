#pragma once

// Whether the user has interrupted the run (SIGINT, or SIGTERM), asked for
// between sheets and plates so that the run can end cleanly: no partial
// file is left. A signal handler can only set a flag of static storage; a
// print's wait asks for it on a thread of its own.
class Interruption
{
public:
    // SIGINT and SIGTERM set the flag; SIGPIPE is ignored.
    static void catchSignals();
    static bool requested();

    static constexpr int exitStatus = 130; // as a shell reports SIGINT
};
