#pragma once

#include "cupslibrary.h"
#include "printserverconnection.h"
#include "printtarget.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QPageSize;
class QPainter;
class QPdfWriter;
class QTemporaryFile;

// Prints on the user's default CUPS printer, with no dialog. The default is
// looked up afresh for every document, so a printer set up, removed or stopped
// while the program runs is seen. The page is drawn into a temporary PDF file
// and handed to CUPS when the document ends: a document has printed only when
// CUPS accepted the job. libcups honours CUPS_SERVER. Such jobs carry no
// attributes: the printer's defaults apply.
//
// A PDF made elsewhere is printed as it is with printDocument(), on a named
// printer and with the job attributes its maker asks for.
//
// Every exchange with CUPS runs on a thread of its own while the calling
// thread goes on handling its events (see runInBackground()), so a window
// keeps painting while the server is slow; the page itself is drawn on the
// calling thread. A server that does not answer is reported by the deadline.
//
// Device units are dots of 1/600 inch, from the top-left corner of the paper;
// the paper is the printer's default media, or A4 (Letter where the locale
// measures in inches) when CUPS does not tell it.
class CupsPrintTarget : public PrintTarget
{
public:
    static constexpr int resolution = 600; // dots per inch
    // How long a print may wait for the print server: from the start of its
    // document to the job's creation in all; then, while the server takes
    // the document, for each piece of it; then for the answer to the whole.
    static constexpr std::chrono::seconds answerDeadline{14};

    CupsPrintTarget();
    ~CupsPrintTarget() override;
    CupsPrintTarget(const CupsPrintTarget &) = delete;
    CupsPrintTarget &operator=(const CupsPrintTarget &) = delete;

    bool beginDocument() override;
    bool setFontPointSize(int points) override;
    std::optional<int> textHeight(const QString &text) override;
    bool drawText(int x, int y, const QString &text) override;
    void failDocument(const QString &reason) override;
    // Submits the page, unless a step of this document failed: then the page
    // is thrown away, as the print run has failed anyway.
    bool endDocument() override;

    QString errorString() const override;

    // The printer of the current or last document; empty if none was found.
    QString printerName() const;
    // The CUPS job of the last document submitted; 0 if the last was not.
    int jobId() const;

    // For a PDF made elsewhere and printed as it is, on the printer of this
    // name or the default one when name is empty. Each may be stopped by
    // stopRequested, asked during every wait.
    //
    // Looks the printer up as a print would, and the unprintable edges of
    // the paper media (a PWG or legacy name) on it, nothing when it does
    // not tell them.
    bool findPrinter(const QString &name, const QByteArray &media,
                     std::optional<PrintServerConnection::Margins> &margins,
                     const std::function<bool()> &stopRequested);
    // Submits document as one job with these job attributes; a job that was
    // created but not completed is cancelled.
    bool printDocument(const QString &name, const QByteArray &document,
                       const PrintServerConnection::Options &options,
                       const std::function<bool()> &stopRequested);

private:
    // Connects and looks the printer up; nothing, the error set, unless it
    // is ready to take a job.
    std::optional<PrintServerConnection::Printer>
    connectToPrinter(const QString &name, const std::function<bool()> &stopRequested);
    static QPageSize pageSizeOf(const PrintServerConnection::Printer &printer);
    bool fail(const QString &message);
    bool failWithoutDocument(const QString &message);
    void discardDocument();

    CupsLibrary m_cups;
    std::unique_ptr<PrintServerConnection> m_connection;
    QString m_error;
    QString m_printerName;
    int m_jobId = 0;
    bool m_documentFailed = false;
    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
};
