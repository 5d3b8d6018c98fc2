#pragma once

#include "checker/bookidchecker.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

// What the commands say of an ID that is not good, one line each:
//   LEAD: bad: WHAT IS WRONG[; WHAT ELSE IS WRONG]...
//   LEAD: did you mean: VALID-ID...
// the second only when there is a suggestion. LEAD is the ID as shown,
// after its place ("books.csv:3: Tf-12929b") where it has one.
class CheckReport
{
public:
    static QByteArrayList badLines(QByteArrayView lead, const BookIdChecker::Result &result);
};
