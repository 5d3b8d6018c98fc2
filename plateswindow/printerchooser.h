#pragma once

#include "print/printerlist.h"
#include "print/printserver.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QComboBox;
class QLabel;
class QThreadPool;

// The print dialog: the default printer, one of the print server's or a
// name typed. The server's list is asked for off the window's thread while
// the dialog stands, and shown when it comes, the default first; a server
// that does not answer is said in the print client's words, and the
// default and a typed name stay to be chosen.
class PrinterChooser : public QDialog
{
    Q_OBJECT

public:
    // named: printers named before, offered after the server's. The list is
    // asked for on pool, which outlives the dialog.
    PrinterChooser(QThreadPool *pool, const QStringList &named, QWidget *parent = nullptr,
                   std::chrono::milliseconds deadline = PrintServer::standardDeadline);

    // Empty for the default printer.
    QString chosenPrinter() const;
    // Whether the server's list came, or it is known that it will not.
    bool listed() const { return m_listed; }

signals:
    void listShown();

private:
    struct Listing
    {
        std::optional<QList<PrinterList::Entry>> printers;
        QString error;
        QString server;
    };

    static Listing listPrinters(std::chrono::milliseconds deadline);
    void showList();
    void offer(const QList<PrinterList::Entry> &printers);

    QStringList m_named;
    QComboBox *m_printers;
    QLabel *m_state;
    QFutureWatcher<Listing> *m_listing;
    bool m_listed = false;
};
