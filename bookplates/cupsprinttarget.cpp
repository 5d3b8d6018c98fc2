#include "cupsprinttarget.h"

#include "backgroundwork.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

namespace {

const char jobTitle[] = "RV61 bookplates";

QPageSize localeDefaultPageSize()
{
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
               ? QPageSize(QPageSize::Letter)
               : QPageSize(QPageSize::A4);
}

} // namespace

CupsPrintTarget::CupsPrintTarget() = default;

CupsPrintTarget::~CupsPrintTarget()
{
    discardDocument();
}

bool CupsPrintTarget::beginDocument()
{
    discardDocument();
    const std::optional<PrintServerConnection::Printer> printer =
        connectToPrinter(QString(), nullptr);
    if (!printer)
        return false;
    const QPageSize pageSize = pageSizeOf(*printer);

    m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                              QStringLiteral("/rv61-bookplates-XXXXXX.pdf"));
    if (!m_file->open()) {
        return failWithoutDocument(
            QStringLiteral("The page for the printer \"%1\" cannot be prepared: %2")
                .arg(m_printerName, m_file->errorString()));
    }
    m_writer = std::make_unique<QPdfWriter>(m_file.get());
    m_writer->setResolution(resolution);
    m_writer->setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF()));
    m_writer->setTitle(QString::fromLatin1(jobTitle));
    m_writer->setCreator(QStringLiteral("RV61"));
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_writer.get())) {
        return failWithoutDocument(
            QStringLiteral("The page for the printer \"%1\" cannot be prepared.")
                .arg(m_printerName));
    }
    return true;
}

bool CupsPrintTarget::setFontPointSize(int points)
{
    if (!m_painter)
        return fail(QStringLiteral("No print document is open to set the font size in."));
    QFont font = m_painter->font();
    font.setPointSize(points);
    // Without shaping, "ff" in an ID stays two letters in the PDF rather
    // than a ligature that text search and copying do not find.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    m_painter->setFont(font);
    return true;
}

std::optional<int> CupsPrintTarget::textHeight(const QString &text)
{
    if (!m_painter) {
        fail(QStringLiteral("No print document is open to measure text in."));
        return std::nullopt;
    }
    return m_painter->fontMetrics().size(Qt::TextSingleLine, text).height();
}

bool CupsPrintTarget::drawText(int x, int y, const QString &text)
{
    if (!m_painter)
        return fail(QStringLiteral("No print document is open to draw text in."));
    // QPainter places text by its baseline; the caller gives the line's top.
    m_painter->drawText(QPoint(x, y + m_painter->fontMetrics().ascent()), text);
    return true;
}

void CupsPrintTarget::failDocument(const QString &reason)
{
    fail(reason);
}

bool CupsPrintTarget::endDocument()
{
    if (!m_painter) // nothing was begun, so there is nothing to end
        return true;
    const bool finished = m_painter->end() && m_file->flush();
    if (m_documentFailed) {
        discardDocument();
        return true;
    }
    if (!finished) {
        discardDocument();
        return fail(QStringLiteral("The page for the printer \"%1\" could not be finished.")
                        .arg(m_printerName));
    }

    m_file->seek(0);
    const QByteArray document = m_file->readAll();
    discardDocument();
    // The connection ends with the job, whatever became of it.
    const std::unique_ptr<PrintServerConnection> connection = std::move(m_connection);
    int job = 0;
    runInBackground([&] { job = connection->submit(jobTitle, document); });
    if (job <= 0)
        return fail(connection->errorString());
    m_jobId = job;
    return true;
}

QString CupsPrintTarget::errorString() const
{
    return m_error;
}

QString CupsPrintTarget::printerName() const
{
    return m_printerName;
}

int CupsPrintTarget::jobId() const
{
    return m_jobId;
}

bool CupsPrintTarget::findPrinter(const QString &name, const QByteArray &media,
                                  std::optional<PrintServerConnection::Margins> &margins,
                                  const std::function<bool()> &stopRequested)
{
    discardDocument();
    margins.reset();
    if (!connectToPrinter(name, stopRequested))
        return false;
    // The answer is long to read and only warned about: it may take the
    // time left.
    runInBackground([&] { margins = m_connection->unprintableMargins(media); });
    m_connection.reset();
    return true;
}

bool CupsPrintTarget::printDocument(const QString &name, const QByteArray &document,
                                    const PrintServerConnection::Options &options,
                                    const std::function<bool()> &stopRequested)
{
    discardDocument();
    if (!connectToPrinter(name, stopRequested))
        return false;
    // The connection ends with the job, whatever became of it.
    const std::unique_ptr<PrintServerConnection> connection = std::move(m_connection);
    int job = 0;
    runInBackground([&] { job = connection->submit(jobTitle, document, options); });
    if (job <= 0)
        return fail(connection->errorString());
    m_jobId = job;
    return true;
}

std::optional<PrintServerConnection::Printer>
CupsPrintTarget::connectToPrinter(const QString &name, const std::function<bool()> &stopRequested)
{
    m_connection.reset();
    m_printerName.clear();
    m_jobId = 0;
    if (!m_cups.isLoaded()) {
        failWithoutDocument(
            QStringLiteral(
                "The print system (CUPS) is not installed, so nothing can be printed: %1")
                .arg(m_cups.errorString()));
        return std::nullopt;
    }

    // The whole print, its submission included, has this long from here;
    // only a document still being taken by the server may take longer.
    m_connection = std::make_unique<PrintServerConnection>(
        m_cups, PrintServerConnection::Clock::now() + answerDeadline);
    m_connection->setStopRequest(stopRequested);
    std::optional<PrintServerConnection::Printer> printer;
    runInBackground([&] {
        if (m_connection->open()) {
            printer = name.isEmpty() ? m_connection->defaultPrinter()
                                     : m_connection->namedPrinter(name.toUtf8());
        }
    });
    if (!printer) {
        failWithoutDocument(m_connection->errorString());
        return std::nullopt;
    }
    m_printerName = printer->name;

    // A stopped queue still takes jobs and only holds them, so CUPS would
    // accept a job that does not print.
    if (printer->stopped) {
        failWithoutDocument(
            QStringLiteral("The printer \"%1\" is stopped, so it cannot print now. Start it again "
                           "in the system's printer settings, then print again.")
                .arg(m_printerName));
        return std::nullopt;
    }
    if (!printer->acceptingJobs) {
        failWithoutDocument(
            QStringLiteral("The printer \"%1\" does not accept print jobs now. Let it accept jobs "
                           "again in the system's printer settings, then print again.")
                .arg(m_printerName));
        return std::nullopt;
    }
    return printer;
}

QPageSize CupsPrintTarget::pageSizeOf(const PrintServerConnection::Printer &printer)
{
    if (printer.mediaWidth > 0 && printer.mediaLength > 0) {
        // CUPS gives sizes in hundredths of millimetres.
        return QPageSize(QSizeF(printer.mediaWidth / 100.0, printer.mediaLength / 100.0),
                         QPageSize::Millimeter, printer.mediaName, QPageSize::FuzzyMatch);
    }
    return localeDefaultPageSize();
}

bool CupsPrintTarget::fail(const QString &message)
{
    m_error = message;
    m_documentFailed = true;
    return false;
}

bool CupsPrintTarget::failWithoutDocument(const QString &message)
{
    discardDocument();
    m_connection.reset();
    return fail(message);
}

void CupsPrintTarget::discardDocument()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_writer.reset();
    m_file.reset();
    m_documentFailed = false;
}
