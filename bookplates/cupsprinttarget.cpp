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

#include <utility>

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
    m_fontPointSize = 0;
    m_drawn.clear();
    m_printerFound = false;
    // The lookup waits for the server, the drawing for this thread: each
    // goes on beside the other until the document ends.
    m_server.beginLookup(QString());
    m_lookupPending = true;
    // What a printer that does not tell its paper gets, and most printers'
    // default paper where the user lives.
    m_pageSize = localeDefaultPageSize();
    QString why;
    if (!openPage(m_pageSize, &why)) {
        // A printer that is not there is the first thing to put right.
        if (!printerFound())
            return false;
        return failWithoutDocument(unpreparedPage(why));
    }
    return true;
}

bool CupsPrintTarget::setFontPointSize(int points)
{
    if (!m_painter)
        return fail(QStringLiteral("No print document is open to set the font size in."));
    m_fontPointSize = points;
    applyFont();
    return true;
}

std::optional<int> CupsPrintTarget::textHeight(const QString &text)
{
    if (!m_painter) {
        fail(QStringLiteral("No print document is open to measure text in."));
        return std::nullopt;
    }
    // The same on any paper: it depends on the font and the resolution only.
    return m_painter->fontMetrics().size(Qt::TextSingleLine, text).height();
}

bool CupsPrintTarget::drawText(int x, int y, const QString &text)
{
    if (!m_painter)
        return fail(QStringLiteral("No print document is open to draw text in."));
    m_drawn.append({QPoint(x, y), text});
    paint(m_drawn.constLast());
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
    // Written out while the lookup may still wait for the server.
    const bool finished = finishPage();
    const bool runFailed = m_documentFailed;
    if (!printerFound()) {
        discardDocument();
        return false;
    }
    if (runFailed) {
        discardDocument();
        return true;
    }
    if (!finished) {
        discardDocument();
        return fail(QStringLiteral("The page for the printer \"%1\" could not be finished.")
                        .arg(m_server.printerName()));
    }
    if (!m_printerPageSize.isEquivalentTo(m_pageSize) && !redrawPage(m_printerPageSize))
        return false;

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
    // A width of 21000 becomes 210 mm. The fuzzy match lets a size slightly off a standard one
    // count as that standard size.
    if (printer.mediaWidth > 0 && printer.mediaLength > 0) {
        // CUPS gives sizes in hundredths of millimetres.
        return QPageSize(QSizeF(printer.mediaWidth / 100.0, printer.mediaLength / 100.0),
                         QPageSize::Millimeter, printer.mediaName, QPageSize::FuzzyMatch);
    }
    return localeDefaultPageSize();
}

bool CupsPrintTarget::openPage(const QPageSize &pageSize, QString *why)
{
    m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                              QStringLiteral("/rv61-bookplates-XXXXXX.pdf"));
    if (!m_file->open()) {
        *why = m_file->errorString();
        closePage();
        return false;
    }
    m_writer = std::make_unique<QPdfWriter>(m_file.get());
    m_writer->setResolution(resolution);
    m_writer->setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF()));
    m_writer->setTitle(QString::fromLatin1(jobTitle));
    m_writer->setCreator(QStringLiteral("RV61"));
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_writer.get())) {
        why->clear();
        closePage();
        return false;
    }
    return true;
}

void CupsPrintTarget::applyFont()
{
    QFont font = m_painter->font();
    font.setPointSize(m_fontPointSize);
    // Shaped, so that Arabic letters join; any letter spacing but 0 keeps
    // ligatures off, so that "ff" in an ID stays two letters in the PDF
    // that text search and copying find.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.02);
    m_painter->setFont(font);
}

void CupsPrintTarget::paint(const DrawnText &drawn)
{
    // QPainter places text by its baseline; the caller gives the line's top.
    m_painter->drawText(drawn.topLeft + QPoint(0, m_painter->fontMetrics().ascent()), drawn.text);
}

bool CupsPrintTarget::finishPage()
{
    return m_painter->end() && m_file->flush();
}

// The same lines at the same places, on the printer's paper.
bool CupsPrintTarget::redrawPage(const QPageSize &pageSize)
{
    closePage();
    m_pageSize = pageSize;
    QString why;
    if (!openPage(pageSize, &why))
        return failWithoutDocument(unpreparedPage(why));
    if (m_fontPointSize > 0)
        applyFont();
    for (const DrawnText &drawn : std::as_const(m_drawn))
        paint(drawn);
    if (!finishPage()) {
        discardDocument();
        return fail(QStringLiteral("The page for the printer \"%1\" could not be finished.")
                        .arg(m_server.printerName()));
    }
    return true;
}

// Also takes the printer's paper and the note on its options.
bool CupsPrintTarget::printerFound()
{
    if (!std::exchange(m_lookupPending, false))
        return m_printerFound;
    const std::optional<Printer> printer = m_server.lookupResult();
    m_printerFound = printer.has_value();
    if (!printer)
        return fail(m_server.errorString());
    if (!printer->leftOut.isEmpty()) {
        m_note = QStringLiteral("The options %1 of the printer \"%2\" in lpoptions were left out, "
                                "as they would move the printed lines.")
                     .arg(printer->leftOut.join(QStringLiteral(" ")), printer->shownName());
    }
    m_printerPageSize = pageSizeOf(*printer);
    return true;
}

QString CupsPrintTarget::unpreparedPage(const QString &why) const
{
    const QString page = QStringLiteral("The page for the printer \"%1\" cannot be prepared")
                             .arg(m_server.printerName());
    return why.isEmpty() ? page + QLatin1Char('.') : page + QStringLiteral(": ") + why;
}

bool CupsPrintTarget::fail(const QString &message)
{
    m_error = message;
    m_documentFailed = true;
    return false;
}

bool CupsPrintTarget::failWithoutDocument(const QString &message)
{
    // Discarding clears m_documentFailed, so it must come before fail() sets it. The message was
    // built by the caller while m_file still existed.
    discardDocument();
    return fail(message);
}

void CupsPrintTarget::closePage()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    m_writer.reset();
    m_file.reset();
}

void CupsPrintTarget::discardDocument()
{
    closePage();
    m_documentFailed = false;
}
