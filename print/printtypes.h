#pragma once

#include "print/paper.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Where a printer cannot print on a paper, in hundredths of millimetres from
// each edge.
struct PaperMargins
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Job attributes as NAME=VALUE, sent as lp -o sends them.
using JobAttributes = QList<std::pair<QByteArray, QByteArray>>;

// A printer as its print server describes it.
struct Printer
{
    QString name;
    // Of NAME/INSTANCE, as lpoptions defines it; empty for the printer itself.
    QString instance;
    // The instance's or printer's options from the lpoptions files, less
    // those that would move or shrink what is drawn, which leftOut names.
    JobAttributes options;
    QStringList leftOut;
    bool isClass = false;
    bool stopped = false;
    bool acceptingJobs = true;
    // The default paper in hundredths of millimetres; 0 when not told.
    int mediaWidth = 0;
    int mediaLength = 0;
    QString mediaName;
    // The papers it has, and those loaded; empty when it does not tell.
    QList<Paper> papers;
    QList<Paper> loaded;
    // Of the paper asked about; nothing when none was asked about or the
    // printer does not tell them.
    std::optional<PaperMargins> margins;
    // Of the paper asked about, when it is not the default or loaded paper.
    QString paperNote;

    // The names of its papers as the server sent them, for a job to ask for
    // one of them.
    QList<QByteArray> mediaSupported() const
    {
        QList<QByteArray> names;
        for (const Paper &paper : papers) {
            if (!paper.keyword.isEmpty())
                names.append(paper.keyword);
        }
        return names;
    }

    // NAME or NAME/INSTANCE.
    QString shownName() const
    {
        return instance.isEmpty() ? name : name + QLatin1Char('/') + instance;
    }
};

// What became of a document handed to a print server.
struct JobFate
{
    enum class Outcome {
        Sent,       // the server has the whole job
        NotPrinted, // no job of it is left to print
        MayPrint,   // a job was made, and whether it prints is not known
    };

    Outcome outcome = Outcome::NotPrinted;
    int job = 0;     // the server's ID of the job; 0 when none was made
    QString message; // unless sent: what happened, in words for the user
    // When sent: that the job waits rather than prints ("sent, but ...");
    // empty when it prints.
    QString note;
};
