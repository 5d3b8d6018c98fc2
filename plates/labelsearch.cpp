/*
 * Splits a search text into words and checks that each one stands somewhere in a label's fields.
 */
#include "plates/labelsearch.h"

#include <QRegularExpression>

#include <algorithm>

QStringList LabelSearch::wordsOf(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

bool LabelSearch::matches(const LabelDatabase::Template &entry, const QStringList &words)
{
    return matches(QStringList{entry.brand, entry.part, entry.description, entry.paperName}, words);
}

bool LabelSearch::matches(const QStringList &fields, const QStringList &words)
{
    // The blank keeps a word from matching across two fields; with no words at all, every label
    // matches.
    const QString text = fields.join(u' ');
    return std::all_of(words.cbegin(), words.cend(), [&](const QString &word) {
        return text.contains(word, Qt::CaseInsensitive);
    });
}
