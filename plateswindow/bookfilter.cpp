/*
 * Narrows the book table to a typed text and sorts it by the model's OrderRole. search() stores
 * the text and has every row tested again by filterAcceptsRow().
 */
#include "plateswindow/bookfilter.h"

#include "plateswindow/booktablemodel.h"

#include <algorithm>

BookFilter::BookFilter(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(BookTableModel::OrderRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

void BookFilter::search(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Typing only a space at either end changes nothing, so the rows are not filtered again.
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    invalidateFilter();
}

QList<int> BookFilter::shownRows() const
{
    QList<int> rows;
    for (int row = 0; row < rowCount(); ++row)
        rows += mapToSource(index(row, 0)).row();
    // The proxy's rows follow the view's sorting, so the source rows come out in any order until
    // sorted.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool BookFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_text.isEmpty())
        return true;
    const QAbstractItemModel *books = sourceModel();
    for (const int column : {BookTableModel::Id, BookTableModel::Title}) {
        if (books->index(sourceRow, column, sourceParent)
                .data()
                .toString()
                .contains(m_text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
