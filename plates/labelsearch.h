#pragma once

#include "labels/labeldatabase.h"

#include <QString>
#include <QStringList>

// The search of the label database, for rv61-plates --list-labels and the
// window's sheet chooser alike: a sheet is found when its brand, part, description or paper hold
// every word, case not mattering.
class LabelSearch
{
public:
    // The words of a search box's text.
    static QStringList wordsOf(const QString &text);
    static bool matches(const LabelDatabase::Template &entry, const QStringList &words);
    // The same over any fields, such as those of a template left out.
    static bool matches(const QStringList &fields, const QStringList &words);
};
