#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// How a long read of a catalogue is watched: asked, between pieces of the
// file, whether to stop, and told how far it has come. A read stopped
// fails with stoppedMessage(). Either may be left empty.
struct ReadProgress
{
    std::function<bool()> stop;
    // Bytes read of the file's; for a spreadsheet, bytes inflated of what
    // its entries declare, so a bar may end short of its end; while
    // standard input or a pipe is copied, bytes copied of 0, unknown.
    std::function<void(qint64 done, qint64 total)> report;

    bool stopped() const { return stop && stop(); }
    void tell(qint64 done, qint64 total) const
    {
        if (report)
            report(done, total);
    }
    static QString stoppedMessage() { return QStringLiteral("stopped"); }
};
