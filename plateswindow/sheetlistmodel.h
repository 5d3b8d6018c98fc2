#pragma once

#include "labels/labeldatabase.h"

#include <QAbstractTableModel>
#include <QList>

#include <memory>

// The sheets of the label database, as rv61-plates --list-labels lists
// them, with those it cannot draw kept in the list and the reason said.
class SheetListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Brand, Part, Description, Paper, Labels, Size, Note, ColumnCount };
    enum Role {
        NameRole = Qt::UserRole, // "Brand Part", as --labels names it
        DrawableRole,
    };

    explicit SheetListModel(std::shared_ptr<const LabelDatabase> database,
                            QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const LabelDatabase::Template &entry(int row) const;
    static QString nameOf(const LabelDatabase::Template &entry);
    // Why the sheet of row cannot be drawn; empty when it can.
    QString reasonAt(int row) const { return m_reasons.at(row); }
    // The row of the sheet that --labels name stands for, or -1.
    int rowOf(const QString &name) const;

private:
    QVariant display(const LabelDatabase::Template &entry, int row, int column) const;

    std::shared_ptr<const LabelDatabase> m_database;
    QStringList m_reasons;
};
