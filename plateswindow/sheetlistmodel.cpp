/*
 * Presents the database's templates as a flat, read-only table, one row each in the database's
 * order. The constructor works out once why each sheet cannot be drawn, and data and display read
 * that list by row, an empty reason meaning that the sheet can be drawn.
 */
#include "plateswindow/sheetlistmodel.h"

#include <QApplication>
#include <QStyle>

namespace {

// In the database's words, when it refuses the sheet.
QString reasonFor(const LabelDatabase &database, const LabelDatabase::Template &entry)
{
    QString error;
    if (entry.usable() && entry.sheet.isSound(error))
        return {};
    // If the database gives the sheet after all, the row still needs a reason, as an empty one
    // would mark it drawable; fixed words stand in when there is no error text.
    if (database.sheet(SheetListModel::nameOf(entry), error))
        return error.isEmpty() ? QStringLiteral("its labels cannot be drawn") : error;
    return error;
}

} // namespace

SheetListModel::SheetListModel(std::shared_ptr<const LabelDatabase> database, QObject *parent)
    : QAbstractTableModel(parent), m_database(std::move(database))
{
    // Empty reasons are appended too, which keeps m_reasons in step with templates(), row for row.
    for (const LabelDatabase::Template &entry : m_database->templates())
        m_reasons += reasonFor(*m_database, entry);
}

int SheetListModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent has no rows; columnCount does the same.
    return parent.isValid() ? 0 : int(m_database->templates().size());
}

int SheetListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const LabelDatabase::Template &SheetListModel::entry(int row) const
{
    return m_database->templates().at(row);
}

QString SheetListModel::nameOf(const LabelDatabase::Template &entry)
{
    return entry.brand + u' ' + entry.part;
}

int SheetListModel::rowOf(const QString &name) const
{
    QString error;
    const LabelDatabase::Template *found = m_database->find(name, error);
    if (!found)
        return -1;
    // The pointer found lies in the list of templates itself, so its distance from the start is
    // the row.
    return int(found - m_database->templates().constData());
}

QVariant SheetListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const LabelDatabase::Template &sheet = entry(index.row());
    const QString &reason = m_reasons.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return display(sheet, index.row(), index.column());
    case Qt::ToolTipRole:
        return reason.isEmpty() ? sheet.sheet.description() : reason;
    case Qt::DecorationRole:
        // One warning icon a row, in the first column.
        if (index.column() == Brand && !reason.isEmpty())
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return {};
    case Qt::AccessibleDescriptionRole:
        return reason;
    case NameRole:
        return nameOf(sheet);
    case DrawableRole:
        return reason.isEmpty();
    default:
        return {};
    }
}

QVariant SheetListModel::display(const LabelDatabase::Template &entry, int row, int column) const
{
    const bool drawable = m_reasons.at(row).isEmpty();
    switch (column) {
    case Brand:
        return entry.brand;
    case Part:
        return entry.part;
    case Description:
        return entry.description;
    case Paper:
        return entry.paperName;
    case Labels:
        return drawable ? QString::number(entry.sheet.labelsPerSheet()) : QStringLiteral("-");
    case Size:
        // One decimal: 99.06 by 38.1 reads "99.1 x 38.1". The size is shown for sheets that cannot
        // be drawn too.
        return QStringLiteral("%1 x %2")
            .arg(entry.sheet.width, 0, 'f', 1)
            .arg(entry.sheet.height, 0, 'f', 1);
    case Note:
        return drawable ? QString() : QStringLiteral("not drawn: ") + m_reasons.at(row);
    default:
        return {};
    }
}

QVariant SheetListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of Column, as the section is the index; a section outside the list gives an
    // empty text.
    static const QStringList headers{QStringLiteral("Brand"),       QStringLiteral("Part"),
                                     QStringLiteral("Description"), QStringLiteral("Paper"),
                                     QStringLiteral("Labels"),      QStringLiteral("Size (mm)"),
                                     QStringLiteral("Note")};
    return headers.value(section);
}
