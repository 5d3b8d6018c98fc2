#pragma once

#include "print/lpoptions.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The printers a user can pick, as lpstat -p and lpoptions name them
// together: the server's queues, each followed by the instances the
// lpoptions files define for it, and the default one as lp(1) finds it
// marked and put first.
class PrinterList
{
public:
    // A queue as the server lists it.
    struct Queue
    {
        QByteArray name;
        QString description; // printer-info; may be empty
    };
    // A printer or instance as a user names it to print.
    struct Entry
    {
        QString name;        // NAME or NAME/INSTANCE
        QString description; // empty when it would only repeat the name
        bool isDefault = false;
    };

    // serverDefault is the scheduler's own default, which counts only when
    // the environment and the lpoptions files name none.
    static QList<Entry> of(const QList<Queue> &queues, const LpOptions &lpOptions,
                           const QByteArray &serverDefault);

private:
    static bool names(const LpOptions::Destination &destination, const QByteArray &printer,
                      const QByteArray &instance);
};
