#include "cupsprinttarget.h"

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
    m_printerName.clear();
    m_jobId = 0;

    if (!m_cups.isLoaded()) {
        return failWithoutDocument(
            QStringLiteral(
                "The print system (CUPS) is not installed, so nothing can be printed: %1")
                .arg(m_cups.errorString()));
    }

    // libcups cannot tell an unreachable scheduler from one without a default
    // printer, so ask for a connection first.
    const Http http(m_cups.httpConnect2(m_cups.cupsServer(), m_cups.ippPort(), nullptr, AF_UNSPEC,
                                        m_cups.cupsEncryption(), 1, 30000, nullptr),
                    m_cups.httpClose);
    if (!http)
        return failWithoutDocument(unreachableMessage());

    const Dest dest(m_cups.cupsGetNamedDest(http.get(), nullptr, nullptr),
                    DestFreer{m_cups.cupsFreeDests});
    if (!dest) {
        return failWithoutDocument(
            QStringLiteral("No default printer is set up. Choose a default printer in the "
                           "system's printer settings, then print again."));
    }
    m_printerName = QString::fromUtf8(dest->name);

    // A stopped queue still takes jobs and only holds them, so CUPS would
    // accept a job that does not print.
    if (destOption(dest.get(), "printer-state") == QLatin1String("5")) {
        return failWithoutDocument(
            QStringLiteral("The printer \"%1\" is stopped, so it cannot print now. Start it again "
                           "in the system's printer settings, then print again.")
                .arg(m_printerName));
    }
    if (destOption(dest.get(), "printer-is-accepting-jobs") == QLatin1String("false")) {
        return failWithoutDocument(
            QStringLiteral("The printer \"%1\" does not accept print jobs now. Let it accept jobs "
                           "again in the system's printer settings, then print again.")
                .arg(m_printerName));
    }
    const QPageSize pageSize = defaultPageSize(http.get(), dest.get());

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

    const QByteArray printer = m_printerName.toUtf8();
    const QByteArray path = QFile::encodeName(m_file->fileName());
    const int job = m_cups.cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.constData(), path.constData(),
                                          jobTitle, 0, nullptr);
    discardDocument();
    if (job <= 0) {
        if (m_cups.cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
            return fail(unreachableMessage());
        return fail(QStringLiteral("The printer \"%1\" refused the print job: %2")
                        .arg(m_printerName, QString::fromUtf8(m_cups.cupsLastErrorString())));
    }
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

QString CupsPrintTarget::unreachableMessage() const
{
    return QStringLiteral("The print system (CUPS) is not running or cannot be reached at "
                          "\"%1\", so nothing can be printed.")
        .arg(QString::fromUtf8(m_cups.cupsServer()));
}

QString CupsPrintTarget::destOption(const cups_dest_t *dest, const char *name) const
{
    return QString::fromUtf8(m_cups.cupsGetOption(name, dest->num_options, dest->options));
}

QPageSize CupsPrintTarget::defaultPageSize(http_t *http, cups_dest_t *dest) const
{
    const DestInfo info(m_cups.cupsCopyDestInfo(http, dest), m_cups.cupsFreeDestInfo);
    cups_size_t size{};
    if (info && m_cups.cupsGetDestMediaDefault(http, dest, info.get(), 0, &size) &&
        size.width > 0 && size.length > 0) {
        // CUPS gives sizes in hundredths of millimetres.
        return QPageSize(QSizeF(size.width / 100.0, size.length / 100.0), QPageSize::Millimeter,
                         QString::fromUtf8(size.media), QPageSize::FuzzyMatch);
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
