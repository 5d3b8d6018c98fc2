#pragma once

#include "print/printerlist.h"
#include "print/printtypes.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BackgroundWork;
class CupsLibrary;
class PrintServerConnection;

// The print server (CUPS) as the program uses it: finds a printer, then hands
// it a finished document as one job. libcups honours CUPS_SERVER and the
// user's client.conf; it is loaded at the first use, as it is slow to load.
//
// Each call waits for the server on a thread of its own while the calling
// thread goes on handling its events (see runInBackground()), so a window
// keeps painting while the server is slow. Every wait ends by the deadline
// the server was made with, counted from the lookup of the printer: to the
// job's creation in all; then, while the server takes the document, for each
// piece of it; then for the answer to the whole.
class PrintServer
{
public:
    // The deadline of the program's prints.
    static constexpr std::chrono::milliseconds standardDeadline{14000};

    explicit PrintServer(std::chrono::milliseconds deadline = standardDeadline);
    ~PrintServer();
    PrintServer(const PrintServer &) = delete;
    PrintServer &operator=(const PrintServer &) = delete;

    // Asked during every wait; true stops the wait, and the call fails.
    void setStopRequest(std::function<bool()> stopRequested);

    // The printer of this name (NAME or NAME/INSTANCE), or the default one as
    // lp(1) finds it when name is empty, ready to take a job. When media (a
    // PWG or legacy name) is given, the printer must have paper of its size,
    // and comes with that paper's unprintable edges, and a note when it is
    // not the printer's default or loaded paper. Nothing, errorString() set,
    // when it cannot be found or cannot print now.
    std::optional<Printer> findPrinter(const QString &name, const QByteArray &media = {});
    // The server's printers and the instances lpoptions defines, the
    // default one as lp(1) finds it first and marked; nothing, errorString()
    // set, when the server does not list them within the deadline.
    std::optional<QList<PrinterList::Entry>> listPrinters();
    // findPrinter() in two halves: the lookup starts on a thread of its own,
    // and the calling thread may do work of its own until it asks for the
    // result, which waits as findPrinter() does; meanwhile the server is not
    // to be used. A lookup begun is always waited for, at the latest when
    // the server ends.
    void beginLookup(const QString &name, const QByteArray &media = {});
    std::optional<Printer> lookupResult();
    // Submits document as one job to the printer just found, with these
    // attributes over the options lpoptions gives the printer or instance.
    JobFate submit(const char *title, const QByteArray &document,
                   const JobAttributes &attributes = {});

    // The printer of the last lookup, also one that cannot print now; empty
    // when none was found.
    QString printerName() const { return m_printerName; }
    // After a failed lookup: whether the server answered that it has no
    // printer of the name asked for, rather than failing to answer at all.
    bool noSuchPrinter() const { return m_noSuchPrinter; }
    // The server of the last lookup as a user names it (host:port, or the
    // path of its socket); empty before one.
    QString serverName() const { return m_serverName; }
    QString errorString() const { return m_error; }

private:
    std::optional<Printer> fail(const QString &message);
    // Loads libcups and makes the connection, not yet open; false, with
    // the error set, when libcups is not there.
    bool startConnection();
    bool checkPaper(Printer &printer, const QByteArray &media);
    // Runs work as runInBackground() does, with libcups set up for the thread.
    void inBackground(const std::function<void()> &work) const;

    const std::chrono::milliseconds m_deadline;
    std::unique_ptr<CupsLibrary> m_cups; // loaded at the first lookup
    std::unique_ptr<PrintServerConnection> m_connection;
    std::function<bool()> m_stopRequested;
    QString m_printerName;
    Printer m_printer; // of the last lookup
    QString m_serverName;
    QString m_error;
    bool m_noSuchPrinter = false;
    // Last, so that it ends before the members its work uses go.
    QByteArray m_lookupMedia;
    std::optional<Printer> m_found; // by the lookup under way
    std::unique_ptr<BackgroundWork> m_lookup;
};
