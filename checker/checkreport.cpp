/*
 * Puts a result's problems on one line and its suggestions, in the order the result holds them, on
 * a second.
 */
#include "checker/checkreport.h"

QByteArrayList CheckReport::badLines(QByteArrayView lead, const BookIdChecker::Result &result)
{
    QByteArrayList problems;
    // Only the message is carried over, so a position shows only where the message states it.
    for (const BookIdChecker::Problem &problem : result.problems)
        problems += problem.message;
    QByteArrayList lines{lead.toByteArray() + ": bad: " + problems.join("; ")};
    if (!result.suggestions.isEmpty()) {
        QByteArrayList suggestions;
        for (const BookIdChecker::Suggestion &suggestion : result.suggestions)
            suggestions += suggestion.id.view().toByteArray();
        lines += lead.toByteArray() + ": did you mean: " + suggestions.join(' ');
    }
    return lines;
}
