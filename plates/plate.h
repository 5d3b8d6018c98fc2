#pragma once

#include <QString>
#include <QStringList>

// A chosen book, as a plate is made of it, or why none can be.
struct Plate
{
    enum class State {
        Good, // its plate is made
        Bad,  // the checker refused its ID, or it is a formula without its value: report says why
        Duplicate, // its ID stands on other rows too: places names them all
        Refused,   // the fitter cannot set its lines on a label: refusal says why
    };

    int table = 0;  // of the run's tables
    int number = 0; // of its row, as places give it
    QString place;  // of its ID's cell, for reports: "catalogue.ods:Books!A12"
    QString id;     // as the catalogue holds it, trimmed
    QString title;  // simplified; empty without a column of titles
    State state = State::Good;
    QStringList
        report; // Bad: the checker's lines, "PLACE: ID: bad: ..." and "...: did you mean: ..."
    QStringList places; // Duplicate: every place of the ID, in order
    QString refusal;    // Refused: which line, where it comes from, and the fitter's reason
    // Refused for the owner line or the prefix, which every plate shares.
    bool refusedForSettings = false;
};
