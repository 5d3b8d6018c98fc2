#pragma once

#include "labels/labelsheet.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>

#include <optional>

// A roll label: a template with one label the size of its paper, a paper of
// no standard size, as a label printer's roll holds them (the label database's size="Other"
// templates, such as Brother's DK labels). Each prints as a page of its own size.
class RollLabel
{
public:
    // Labels and paper differ by no more than this, in mm.
    static constexpr double slack = 0.5;
    // A queue's own paper matches a label no more than this apart in either
    // side, in mm.
    static constexpr double mediaSlack = 1;

    static bool is(const LabelSheet &sheet);

    // The size a PWG self-describing media name gives ("om_dk-1201_29x90mm",
    // "na_index-4x6_4x6in"), in mm; nothing for a range ("custom_min_...",
    // "roll_max_...") or a name of another kind.
    static std::optional<QSizeF> sizeOf(const QByteArray &media);
    // Among a queue's media-supported names, the one nearest this size (in
    // mm) within mediaSlack, the same way round before turned; nothing when
    // none is.
    static std::optional<QByteArray> matchingMedia(const QSizeF &size,
                                                   const QList<QByteArray> &supported);
    // The media a job of the sheet asks for: a roll label as the queue names
    // it where one matches, else the sheet's own name.
    static QByteArray mediaFor(const LabelSheet &sheet, const QList<QByteArray> &supported);
};
