#pragma once

#include "bookplates/printtarget.h"
#include "print/printserver.h"

#include <QList>
#include <QPageSize>
#include <QPoint>
#include <QString>

#include <chrono>
#include <memory>

class QPainter;
class QPdfWriter;
class QTemporaryFile;

// Prints on the user's default CUPS printer as lp(1) finds it, with no
// dialog. The default is looked up afresh for every document, so a printer
// set up, removed or stopped while the program runs is seen. The page is
// drawn into a temporary PDF file and handed to the print server when the
// document ends: a document has printed only when the server took the job.
// Such jobs carry no attributes of the program's own: the options lpoptions
// gives the printer or its instance apply, but for those that would move or
// shrink the lines, and the printer's defaults.
//
// The print server is waited for as PrintServer says, by the deadline the
// target is made with; the page itself is drawn on the calling thread,
// while the printer is looked up, on the paper it most likely has. Should
// the printer's paper be another, the page is drawn again on that.
//
// Device units are dots of 1/600 inch, from the top-left corner of the paper;
// the paper is the instance's or the printer's default media, or A4 (Letter
// where the locale measures in inches) when CUPS does not tell it.
class CupsPrintTarget : public PrintTarget
{
public:
    static constexpr int resolution = 600; // dots per inch

    explicit CupsPrintTarget(std::chrono::milliseconds deadline = PrintServer::standardDeadline);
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
    // That the job waits (held, or its printer stopped), and the lpoptions
    // options left out as they would move the lines.
    QString noteString() const override;

    // Waits for the lookup of the open document's printer, which ending the
    // document would wait for anyway. False, errorString() set, when no
    // printer was found or none can print now; ending the document then
    // sends nothing.
    bool printerFound();

    // The printer of the current or last document; empty if none was found.
    QString printerName() const;
    // The CUPS job of the last document submitted; 0 if the last was not.
    int jobId() const;

private:
    struct DrawnText
    {
        QPoint topLeft;
        QString text;
    };

    static QPageSize pageSizeOf(const Printer &printer);
    bool openPage(const QPageSize &pageSize, QString *why);
    void applyFont();
    void paint(const DrawnText &drawn);
    bool finishPage();
    bool redrawPage(const QPageSize &pageSize);
    QString unpreparedPage(const QString &why) const;
    bool fail(const QString &message);
    bool failWithoutDocument(const QString &message);
    void closePage();
    void discardDocument();

    PrintServer m_server;
    QString m_error;
    QString m_note;
    int m_jobId = 0;
    bool m_documentFailed = false;
    bool m_lookupPending = false;
    bool m_printerFound = false; // by the last lookup
    // What the page was drawn on and with, to draw it again on other paper.
    QPageSize m_pageSize;
    QPageSize m_printerPageSize;
    int m_fontPointSize = 0;
    QList<DrawnText> m_drawn;
    std::unique_ptr<QTemporaryFile> m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
};
