#pragma once

#include "labels/labelturn.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <utility>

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
    QString printer;                               // empty for the default printer
    QList<std::pair<QString, QString>> jobOptions; // -o NAME=VALUE, in order
    QString labels;
    bool listLabels = false;
    int startAt = 1;
    QPointF offset; // mm
    bool outline = false;
    QString code; // "qr", "code128", or empty for none
    bool spine = false;
    LabelTurn::Choice turn = LabelTurn::Choice::Auto;
    bool help = false;
    bool version = false;
    QString usageError; // the first misuse found; empty when none

    static PlatesOptions parse(const QStringList &arguments);
    bool prints() const { return pdf.isEmpty(); }
    bool chooses() const { return all || !rows.isEmpty() || !ids.isEmpty() || !idsFrom.isEmpty(); }
    static QString usage();
};
