/*
 * Narrows a SheetListModel to the rows that match the searched words, leaving both the splitting
 * and the matching to LabelSearch.
 */
#include "plateswindow/sheetsearchfilter.h"

#include "plates/labelsearch.h"
#include "plateswindow/sheetlistmodel.h"

SheetSearchFilter::SheetSearchFilter(SheetListModel *sheets, QObject *parent)
    : QSortFilterProxyModel(parent), m_sheets(sheets)
{
    setSourceModel(sheets);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

void SheetSearchFilter::search(const QString &text)
{
    const QStringList words = LabelSearch::wordsOf(text);
    // Text that splits into the same words cannot change the result, so the rows are not filtered
    // again.
    if (words == m_words)
        return;
    m_words = words;
    invalidateFilter();
}

bool SheetSearchFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return LabelSearch::matches(m_sheets->entry(sourceRow), m_words);
}
