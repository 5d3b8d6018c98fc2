#pragma once

#include <QSortFilterProxyModel>

// The books whose ID or title holds the text typed, case not mattering.
class BookFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit BookFilter(QObject *parent = nullptr);

    void search(const QString &text);
    // The rows of the source shown, in its order.
    QList<int> shownRows() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
};
