#pragma once

#include "bookplates/printtarget.h"

#include <QStringList>

// The outcome of one print run.
struct PrintResult
{
    bool ok = false;
    QString errorMessage; // why the run failed, in words for the user; empty on success
    QString note;         // on success, what the user should know of the job; empty when nothing
};

// Prints lines on one page of target: the first maxPrintedLines of them, one
// line each, empty ones keeping their place. The document is always ended,
// also after a failure; the run succeeds only when every step did, ending the
// document included.
PrintResult printLines(PrintTarget &target, const QStringList &lines);
