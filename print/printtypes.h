#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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

// A printer as its print server describes it.
struct Printer
{
    QString name;
    bool stopped = false;
    bool acceptingJobs = true;
    // The default paper in hundredths of millimetres; 0 when not told.
    int mediaWidth = 0;
    int mediaLength = 0;
    QString mediaName;
    // Of the paper asked about; nothing when none was asked about or the
    // printer does not tell them.
    std::optional<PaperMargins> margins;
};

// Job attributes as NAME=VALUE, sent as lp -o sends them.
using JobAttributes = QList<std::pair<QByteArray, QByteArray>>;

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
};
