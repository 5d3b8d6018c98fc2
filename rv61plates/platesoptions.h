#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

// The rv61-plates command line, read but not yet acted on.
struct PlatesOptions
{
    QStringList files;
    QStringList rows; // "12-40" or "Books!12-40"
    QStringList ids;
    QStringList idsFrom;
    bool all = false;
    QString idColumn;
    QString titleColumn;
    bool skipBad = false;
    bool dryRun = false;
    QString pdf;
    QString labels;
    bool listLabels = false;
    int startAt = 1;
    QPointF offset; // mm
    bool outline = false;
    QString code; // "qr", "code128", or empty for none
    bool help = false;
    bool version = false;
    QString usageError; // the first misuse found; empty when none

    static PlatesOptions parse(const QStringList &arguments);
    bool chooses() const { return all || !rows.isEmpty() || !ids.isEmpty() || !idsFrom.isEmpty(); }
    static QString usage();
};
