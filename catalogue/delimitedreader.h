#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Reads delimited text as RFC 4180 describes it: fields in double quotes may
// hold the separator, line breaks and doubled quotes. A field ="..." (or
// "=""...""") is the text in it, as Excel writes a text it keeps from being
// read as a number. The separator is ',',
// ';' (Excel's in many locales) or a tab, whichever splits the first
// records alike into the most fields, unless a first line "sep=X" names it.
// A record is a row, not a line: each keeps the line it starts on, for
// reports.
//
// The text is fed in pieces, cut anywhere, so that only a record is held
// at a time; the separator is told once the start of the text is in.
class DelimitedReader
{
public:
    struct Record
    {
        qint64 line = 0; // where the record starts, from 1
        QStringList fields;
    };
    using RecordHandler = std::function<void(const Record &record)>;

    explicit DelimitedReader(RecordHandler handle);

    // Text already decoded; a lone CR, LF or CR LF ends a record.
    void feed(QStringView piece);
    // The text has ended: its last record, if any, is handed on.
    void finish();

    // The whole of a text at once.
    static QList<Record> read(const QString &text);
    static QChar separatorOf(const QString &text);

private:
    static QList<Record> split(const QString &text, QChar separator, qint64 firstLine);
    void chooseSeparator();
    void split(QStringView text);
    void endField();
    void endRecord();

    RecordHandler m_handle;
    QString m_start; // the text until the separator is told
    bool m_separatorKnown = false;
    QChar m_separator = u',';
    Record m_record{1, {}};
    QString m_field;
    bool m_quoted = false;
    bool m_quoteInQuotes = false; // a quote inside quotes, ending them or doubled
    bool m_afterCr = false;       // a CR before, so that an LF with it is one break
    bool m_fieldStarted = false;  // something, even "", was read for this field
    bool m_fieldQuoted = false;   // the field starts with a quote
    qint64 m_line = 1;
};
