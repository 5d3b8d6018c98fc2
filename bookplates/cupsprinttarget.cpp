#include "bookplates/cupsprinttarget.h"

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

CupsPrintTarget::CupsPrintTarget(std::chrono::milliseconds deadline) : m_server(deadline) {}

CupsPrintTarget::~CupsPrintTarget()
{
    discardDocument();
}

bool CupsPrintTarget::beginDocument()
{
    discardDocument();
    m_jobId = 0;
    m_note.clear();
    const std::optional<Printer> printer = m_server.findPrinter(QString());
    if (!printer)
        return fail(m_server.errorString());
    if (!printer->leftOut.isEmpty()) {
        m_note = QStringLiteral("The options %1 of the printer \"%2\" in lpoptions were left out, "
                                "as they would move the printed lines.")
                     .arg(printer->leftOut.join(QStringLiteral(" ")), printer->shownName());
    }
    const QPageSize pageSize = pageSizeOf(*printer);

    m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                              QStringLiteral("/rv61-bookplates-XXXXXX.pdf"));
    if (!m_file->open()) {
        return failWithoutDocument(
            QStringLiteral("The page for the printer \"%1\" cannot be prepared: %2")
                .arg(m_server.printerName(), m_file->errorString()));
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
                .arg(m_server.printerName()));
    }
    return true;
}

bool CupsPrintTarget::setFontPointSize(int points)
{
    if (!m_painter)
        return fail(QStringLiteral("No print document is open to set the font size in."));
    QFont font = m_painter->font();
    font.setPointSize(points);
    // Shaped, so that Arabic letters join; any letter spacing but 0 keeps
    // ligatures off, so that "ff" in an ID stays two letters in the PDF
    // that text search and copying find.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.02);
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
                        .arg(m_server.printerName()));
    }

    m_file->seek(0);
    const QByteArray document = m_file->readAll();
    discardDocument();
    const JobFate fate = m_server.submit(jobTitle, document);
    if (fate.outcome != JobFate::Outcome::Sent)
        return fail(fate.message);
    m_jobId = fate.job;
    if (!fate.note.isEmpty()) {
        const QString waits = QStringLiteral("The bookplates were %1.").arg(fate.note);
        m_note = m_note.isEmpty() ? waits : waits + QLatin1Char(' ') + m_note;
    }
    return true;
}

QString CupsPrintTarget::errorString() const
{
    return m_error;
}

QString CupsPrintTarget::noteString() const
{
    return m_note;
}

QString CupsPrintTarget::printerName() const
{
    return m_server.printerName();
}

int CupsPrintTarget::jobId() const
{
    return m_jobId;
}

QPageSize CupsPrintTarget::pageSizeOf(const Printer &printer)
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
