/*
 * Builds the list of printers to pick from, out of the server's queues and the instances in the
 * lpoptions files. Each queue is followed by its instances, and the entry matching the one chosen
 * default is then moved to the front. Instances of a printer the server does not list are left
 * out.
 */
#include "print/printerlist.h"

#include <algorithm>

bool PrinterList::names(const LpOptions::Destination &destination, const QByteArray &printer,
                        const QByteArray &instance)
{
    // CUPS names printers and instances without regard to case.
    return destination.printer.compare(printer, Qt::CaseInsensitive) == 0 &&
           destination.instance.compare(instance, Qt::CaseInsensitive) == 0;
}

QList<PrinterList::Entry> PrinterList::of(const QList<Queue> &queues, const LpOptions &lpOptions,
                                          const QByteArray &serverDefault)
{
    // A default naming an instance that no file defines, as LPDEST may, matches no entry, and none
    // is marked.
    const LpOptions::Destination chosen =
        lpOptions.userDefault().value_or(LpOptions::parseName(serverDefault));
    const QList<LpOptions::Destination> instances = lpOptions.instances();
    QList<Entry> entries;
    for (const Queue &queue : queues) {
        // lpadmin describes a queue by its name unless told otherwise.
        const QString description =
            queue.description == QString::fromUtf8(queue.name) ? QString() : queue.description;
        entries += Entry{QString::fromUtf8(queue.name), description,
                         names(chosen, queue.name, QByteArray())};
        for (const LpOptions::Destination &instance : instances) {
            if (instance.printer.compare(queue.name, Qt::CaseInsensitive) != 0)
                continue;
            // The printer's name is spelled as the server has it, not as the file does.
            entries +=
                Entry{QString::fromUtf8(queue.name) + u'/' + QString::fromUtf8(instance.instance),
                      description, names(chosen, queue.name, instance.instance)};
        }
    }
    // Stable, so that the other entries keep the server's order and instances stay behind their
    // queue.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const Entry &entry) { return entry.isDefault; });
    return entries;
}
