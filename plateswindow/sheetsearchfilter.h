#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>

class SheetListModel;

// The sheets of a SheetListModel whose brand, part, description or paper
// hold every word searched for, as rv61-plates --list-labels finds them.
class SheetSearchFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SheetSearchFilter(SheetListModel *sheets, QObject *parent = nullptr);

    void search(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    SheetListModel *m_sheets;
    QStringList m_words;
};
