/*
 * Lets a printer be chosen from an editable combo box that is usable from the start, while a task
 * on the pool asks for the server's list. The constructor fills the box through offer and starts
 * the task; when its future finishes, showList reports the outcome and, if a list came, calls
 * offer again. Items pair a shown text with data: the bare printer name, or an empty string for
 * the default. chosenPrinter reads that data back.
 */
#include "plateswindow/printerchooser.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace {

const QString defaultPrinter = QStringLiteral("The default printer");

// For display: "hall" with the description "2nd floor" and the default mark gives "hall — 2nd
// floor (the default printer)". The bare name is kept apart, as item data.
QString shownEntry(const PrinterList::Entry &entry)
{
    QString shown = entry.name;
    if (!entry.description.isEmpty())
        shown += QStringLiteral(" — ") + entry.description;
    if (entry.isDefault)
        shown += QStringLiteral(" (the default printer)");
    return shown;
}

} // namespace

PrinterChooser::PrinterChooser(QThreadPool *pool, const QStringList &named, QWidget *parent,
                               std::chrono::milliseconds deadline)
    : QDialog(parent), m_named(named), m_printers(new QComboBox),
      m_state(new QLabel(QStringLiteral("Asking the print server for its printers…"))),
      m_listing(new QFutureWatcher<Listing>(this))
{
    setWindowTitle(QStringLiteral("Print — RV61 Plates"));
    setObjectName(QStringLiteral("printerChooser"));
    m_printers->setObjectName(QStringLiteral("printerBox"));
    m_printers->setAccessibleName(QStringLiteral("Printer"));
    m_printers->setEditable(true);
    // A name typed is printed on, not added to the list.
    m_printers->setInsertPolicy(QComboBox::NoInsert);
    m_printers->setMinimumContentsLength(32);
    m_state->setObjectName(QStringLiteral("printerListState"));
    m_state->setAccessibleName(QStringLiteral("The print server's printers"));
    m_state->setWordWrap(true);
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    offer({});

    auto *label = new QLabel(QStringLiteral("&Printer:"));
    label->setBuddy(m_printers);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("P&rint"));
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(QStringLiteral("Print"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout;
    form->addRow(label, m_printers);
    form->addRow(m_state);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Connected before setFuture, or the signal of a task that ends early could be missed.
    connect(m_listing, &QFutureWatcherBase::finished, this, &PrinterChooser::showList);
    // listPrinters is static and takes the deadline by value, so the task uses nothing of the
    // dialog and can run on after it is closed.
    m_listing->setFuture(QtConcurrent::run(pool, &PrinterChooser::listPrinters, deadline));
}

QString PrinterChooser::chosenPrinter() const
{
    // Text equal to an item's gives that item's data; other text counts as a name, with its outer
    // spaces cut. An emptied box therefore means the default printer.
    const QString text = m_printers->currentText();
    const int index = m_printers->findText(text, Qt::MatchExactly);
    return index >= 0 ? m_printers->itemData(index).toString() : text.trimmed();
}

// On a thread of the pool: the print server waits on one of its own.
PrinterChooser::Listing PrinterChooser::listPrinters(std::chrono::milliseconds deadline)
{
    PrintServer server(deadline);
    Listing listing;
    listing.printers = server.listPrinters();
    listing.error = server.errorString();
    listing.server = server.serverName();
    return listing;
}

void PrinterChooser::showList()
{
    const Listing listing = m_listing->result();
    m_listed = true;
    // No value means the asking failed, and the box stays as it was; an empty list is an answer
    // and goes to offer.
    if (!listing.printers) {
        m_state->setText(listing.error);
    } else {
        m_state->setText(
            listing.printers->isEmpty()
                ? QStringLiteral("The print server at \"%1\" has no printer.").arg(listing.server)
                : QStringLiteral("%1 printer(s) of the print server at \"%2\".")
                      .arg(listing.printers->size())
                      .arg(listing.server));
        offer(*listing.printers);
    }
    emit listShown();
}

// The default first: the one the server's list marks, else "the default
// printer" as lp finds it when printing; what the user picked or typed
// meanwhile stays.
void PrinterChooser::offer(const QList<PrinterList::Entry> &printers)
{
    // Read before clear, which empties the edit line too. The count is 0 on the constructor's
    // call, which then selects the first row.
    const QString typed = m_printers->currentText();
    const bool picked = m_printers->count() == 0 || m_printers->findText(typed) >= 0;
    const QString pickedPrinter = m_printers->count() == 0 ? QString() : chosenPrinter();
    m_printers->clear();
    const bool markedDefault = !printers.isEmpty() && printers.first().isDefault;
    if (!markedDefault)
        m_printers->addItem(defaultPrinter, QString());
    QStringList offered;
    for (const PrinterList::Entry &entry : printers) {
        m_printers->addItem(shownEntry(entry), entry.isDefault ? QString() : entry.name);
        offered += entry.name;
    }
    for (const QString &name : std::as_const(m_named)) {
        if (!offered.contains(name))
            m_printers->addItem(name, name);
    }
    // A picked printer that the list now marks as the default has empty data, so findData gives -1
    // and max turns it into row 0, where that default stands.
    if (picked)
        m_printers->setCurrentIndex(std::max(0, m_printers->findData(pickedPrinter)));
    else
        m_printers->setEditText(typed);
}
