#include "catalogue/delimitedreader.h"

#include <QHash>
#include <QRegularExpression>

#include <utility>

// The separator that splits the first records alike into the most
// fields: the one that gives the most records with one number of fields,
// more than one; between those, the one giving more fields. The records of
// that number need not come first: a title row often stands above the
// header.
QChar DelimitedReader::separatorOf(const QString &text)
{
    const QString start = text.left(64 * 1024);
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

// Excel writes, and honours, a first line "sep=X" that names the separator.
QList<DelimitedReader::Record> DelimitedReader::read(const QString &text)
{
    static const QRegularExpression sepLine(QStringLiteral("^sep=(.)(\\r\\n|\\r|\\n|$)"));
    const QRegularExpressionMatch sep = sepLine.match(text);
    if (sep.hasMatch())
        return split(text.mid(sep.capturedEnd()), sep.captured(1).at(0), 2);
    return split(text, separatorOf(text), 1);
}

QList<DelimitedReader::Record> DelimitedReader::split(const QString &text, QChar separator,
                                                      qint64 firstLine)
{
    QList<Record> records;
    Record record{firstLine, {}};
    QString field;
    bool quoted = false;
    bool fieldStarted = false; // something, even "", was read for this field
    qint64 line = firstLine;
    const auto endRecord = [&] {
        record.fields += field;
        field.clear();
        fieldStarted = false;
        records += record;
        record = Record{line, {}};
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                if (c == u'\n' || (c == u'\r' && (i + 1 == text.size() || text.at(i + 1) != u'\n')))
                    ++line;
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
            fieldStarted = true;
        } else if (c == separator) {
            record.fields += field;
            field.clear();
            fieldStarted = false;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            ++line;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (fieldStarted || !field.isEmpty() || !record.fields.isEmpty())
        endRecord();
    return records;
}
