#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reads delimited text as RFC 4180 describes it: fields in double quotes may
// hold the separator, line breaks and doubled quotes. The separator is ',',
// ';' (Excel's in many locales) or a tab, whichever splits the first
// records alike into the most fields, unless a first line "sep=X" names it.
// A record is a row, not a line: each keeps the line it starts on, for
// reports.
class DelimitedReader
{
public:
    struct Record
    {
        qint64 line = 0; // where the record starts, from 1
        QStringList fields;
    };

    // Text already decoded; a lone CR, LF or CR LF ends a record.
    static QList<Record> read(const QString &text);
    static QChar separatorOf(const QString &text);

private:
    static QList<Record> split(const QString &text, QChar separator, qint64 firstLine);
};
