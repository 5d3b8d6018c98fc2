#include "catalogue/delimitedreader.h"

#include "checker/lineends.h"

#include <QHash>
#include <QRegularExpression>

#include <utility>

namespace {

// The separator is told from this much of the start of the text.
constexpr qsizetype startSize = 64 * 1024;

} // namespace

DelimitedReader::DelimitedReader(RecordHandler handle) : m_handle(std::move(handle)) {}

// The separator that splits the first records alike into the most
// fields: the one that gives the most records with one number of fields,
// more than one; between those, the one giving more fields. The records of
// that number need not come first: a title row often stands above the
// header.
QChar DelimitedReader::separatorOf(const QString &text)
{
    const QString start = text.left(startSize);
    QChar best = u',';
    std::pair<qsizetype, qsizetype> bestScore{-1, 0};
    for (const QChar separator : {QChar(u','), QChar(u';'), QChar(u'\t')}) {
        QList<Record> records = split(start, separator, 1);
        if (records.size() > 1 && start.size() < text.size())
            records.removeLast(); // cut off where the start ends
        QHash<qsizetype, qsizetype> recordsByFields;
        for (qsizetype i = 0; i < std::min<qsizetype>(records.size(), 20); ++i) {
            if (records.at(i).fields.size() > 1)
                ++recordsByFields[records.at(i).fields.size()];
        }
        for (auto count = recordsByFields.cbegin(); count != recordsByFields.cend(); ++count) {
            if (std::pair(count.value(), count.key()) > bestScore) {
                best = separator;
                bestScore = {count.value(), count.key()};
            }
        }
    }
    return best;
}

QList<DelimitedReader::Record> DelimitedReader::read(const QString &text)
{
    QList<Record> records;
    DelimitedReader reader([&](const Record &record) { records += record; });
    reader.feed(text);
    reader.finish();
    return records;
}

QList<DelimitedReader::Record> DelimitedReader::split(const QString &text, QChar separator,
                                                      qint64 firstLine)
{
    QList<Record> records;
    DelimitedReader reader([&](const Record &record) { records += record; });
    reader.m_separatorKnown = true;
    reader.m_separator = separator;
    reader.m_line = firstLine;
    reader.m_record.line = firstLine;
    reader.feed(text);
    reader.finish();
    return records;
}

void DelimitedReader::feed(QStringView piece)
{
    if (m_separatorKnown) {
        split(piece);
        return;
    }
    m_start += piece;
    // One character more than the start tells whether the text goes on.
    if (m_start.size() > startSize)
        chooseSeparator();
}

// Excel writes, and honours, a first line "sep=X" that names the separator.
void DelimitedReader::chooseSeparator()
{
    static const QRegularExpression sepLine(QStringLiteral("^sep=(.)(\\r\\n|\\r|\\n|$)"));
    const QString start = std::exchange(m_start, QString());
    m_separatorKnown = true;
    const QRegularExpressionMatch sep = sepLine.match(start);
    if (sep.hasMatch()) {
        m_separator = sep.captured(1).at(0);
        m_line = 2;
        m_record.line = 2;
        split(QStringView(start).sliced(sep.capturedEnd()));
        return;
    }
    m_separator = separatorOf(start);
    split(start);
}

void DelimitedReader::finish()
{
    if (!m_separatorKnown)
        chooseSeparator();
    m_quoteInQuotes = false;
    m_quoted = false;
    if (m_fieldStarted || !m_field.isEmpty() || !m_record.fields.isEmpty())
        endRecord();
}

// Excel's way to keep a cell text: ="Kf-17a05i", written plainly or in
// quotes of its own ("=""Kf-17a05i"""); it is the text inside.
void DelimitedReader::endField()
{
    if (m_fieldQuoted && m_field.size() >= 3 && m_field.startsWith(QStringLiteral("=\"")) &&
        m_field.endsWith(u'"'))
        m_field = m_field.sliced(2, m_field.size() - 3)
                      .replace(QStringLiteral("\"\""), QStringLiteral("\""));
    m_record.fields += m_field;
    m_field.clear();
    m_fieldStarted = false;
    m_fieldQuoted = false;
}

void DelimitedReader::endRecord()
{
    endField();
    m_handle(std::exchange(m_record, Record{m_line, {}}));
}

// A CR LF is one break even when a piece ends between them, and so is a
// doubled quote one quote.
void DelimitedReader::split(QStringView text)
{
    for (const QChar c : text) {
        const bool afterCr = std::exchange(m_afterCr, c == u'\r');
        if (m_quoteInQuotes) {
            m_quoteInQuotes = false;
            if (c == u'"') {
                m_field += c;
                continue;
            }
            m_quoted = false;
        }
        if (m_quoted) {
            if (c == u'"') {
                m_quoteInQuotes = true;
                continue;
            }
            m_line += LineEnds::endsLine(c.unicode(), afterCr ? u'\r' : u'\0');
            m_field += c;
        } else if (c == u'"') {
            m_quoted = true;
            m_fieldQuoted = !m_fieldStarted;
            if (m_field == u"=")
                m_field.clear(); // ="...", as Excel writes a text
            m_fieldStarted = true;
        } else if (c == m_separator) {
            endField();
        } else if (LineEnds::isBreak(c.unicode())) {
            if (!LineEnds::endsLine(c.unicode(), afterCr ? u'\r' : u'\0'))
                continue; // the rest of a CR LF that ended the record
            ++m_line;
            endRecord();
        } else {
            m_field += c;
            m_fieldStarted = true;
        }
    }
}
