/*
 * Shows the books of a CatalogueLoad as a flat table with a checkbox on each row. Rows below
 * m_plates are the run's plates, the row being the plate's index, and the duplicates follow.
 * m_chosen and m_good run parallel to the rows and must be resized together with them; the texts
 * stay in the load and are fetched by plateAt() when needed. Whatever changes the choice ends by
 * emitting choiceChanged().
 */
#include "plateswindow/booktablemodel.h"

#include "checker/showntext.h"
#include "plateswindow/catalogueload.h"

#include <QApplication>
#include <QStyle>

BookTableModel::BookTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void BookTableModel::showBooks(std::shared_ptr<CatalogueLoad> load)
{
    // Both sets are read through plateAt(), which needs the old load, so they must be taken before
    // m_load is replaced.
    const QSet<QString> chosen = chosenIds();
    const QSet<QString> known = knownIds();
    beginResetModel();
    m_load = std::move(load);
    m_plates = m_load->plates().count();
    const qsizetype rows = m_plates + m_load->duplicates().size();
    m_chosen.assign(rows, false);
    m_good.assign(rows, false);
    for (const qsizetype plate : m_load->plates().made())
        m_good[plate] = true;
    const bool fresh = known.isEmpty();
    for (qsizetype row = 0; row < rows; ++row) {
        // A new catalogue needs no texts: its good rows are chosen.
        if (fresh) {
            m_chosen[row] = m_good[row];
            continue;
        }
        const QString id = plateAt(int(row)).id;
        // An ID that was there keeps its choice even if its state has changed, and counts as
        // chosen if any of its rows was. An ID not seen before is chosen when good.
        m_chosen[row] = known.contains(id) ? chosen.contains(id) : bool(m_good[row]);
    }
    endResetModel();
    emit choiceChanged();
}

// With the rows gone no ID is known, so the next showBooks() chooses all good rows instead of
// carrying choices over.
void BookTableModel::clear()
{
    beginResetModel();
    m_load.reset();
    m_plates = 0;
    m_chosen.clear();
    m_good.clear();
    endResetModel();
    emit choiceChanged();
}

int BookTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_chosen.size());
}

int BookTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

Plate BookTableModel::plateAt(int row) const
{
    // With 10 plates in the run, row 9 is plate 9 and row 12 is duplicate 2.
    Plate plate =
        row < m_plates ? m_load->plates().plate(row) : m_load->duplicates().at(row - m_plates);
    // Only places and report lines are turned into their shown form; the ID stays as the load
    // gives it, and showBooks() compares it in that form.
    plate.place = m_load->shown(plate.place);
    for (QString &place : plate.places)
        place = m_load->shown(place);
    for (QString &line : plate.report)
        line = m_load->shown(line);
    return plate;
}

QString BookTableModel::stateWord(Plate::State state)
{
    switch (state) {
    case Plate::State::Good:
        return QStringLiteral("good");
    case Plate::State::Bad:
        return QStringLiteral("bad ID");
    case Plate::State::Duplicate:
        return QStringLiteral("duplicate");
    case Plate::State::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

// What rv61-plates says of the row: the checker's words, the places of a
// duplicate, or the fitter's refusal.
QString BookTableModel::detailsOf(const Plate &plate)
{
    switch (plate.state) {
    case Plate::State::Good:
        return {};
    case Plate::State::Bad: {
        // Without the place and the ID each line starts with, which the
        // row shows.
        const QString lead =
            plate.place + QStringLiteral(": ") + ShownText::of(plate.id) + QStringLiteral(": ");
        QStringList lines;
        for (const QString &line : plate.report)
            lines += line.startsWith(lead) ? line.mid(lead.size()) : line;
        return lines.join(u'\n');
    }
    case Plate::State::Duplicate:
        return QStringLiteral("stands on %1 rows: %2")
            .arg(plate.places.size())
            .arg(plate.places.join(QStringLiteral(", ")));
    case Plate::State::Refused:
        return plate.refusal;
    }
    return {};
}

QVariant BookTableModel::display(const Plate &plate, int column) const
{
    switch (column) {
    case Place:
        return plate.place;
    case Id:
        return plate.id;
    case Title:
        return plate.title;
    case State: {
        const QString details = detailsOf(plate);
        // The cell has one line, so line breaks become "; " here, while the tooltip keeps them.
        return details.isEmpty() ? stateWord(plate.state)
                                 : stateWord(plate.state) + QStringLiteral(": ") +
                                       QString(details).replace(u'\n', QStringLiteral("; "));
    }
    default:
        return {};
    }
}

QVariant BookTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    // Answered from m_chosen alone, before any plate is built.
    if (role == Qt::CheckStateRole && index.column() == Place)
        return m_chosen.at(row) ? Qt::Checked : Qt::Unchecked;
    // Places sort by row number, since as text row 10 would come before row 9; the other columns
    // sort by what they display.
    if (role == OrderRole)
        return index.column() == Place ? QVariant(row) : data(index, Qt::DisplayRole);
    // Views ask for many roles of each cell, so those without an answer leave before plateAt()
    // fetches texts.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::DecorationRole &&
        role != Qt::AccessibleDescriptionRole)
        return {};
    const Plate plate = plateAt(row);
    switch (role) {
    case Qt::DisplayRole:
        return display(plate, index.column());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        return index.column() == State ? detailsOf(plate) : QVariant();
    case Qt::DecorationRole: {
        if (index.column() != State)
            return {};
        QStyle *style = QApplication::style();
        switch (plate.state) {
        case Plate::State::Good:
            return style->standardIcon(QStyle::SP_DialogApplyButton);
        case Plate::State::Bad:
            return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case Plate::State::Duplicate:
        case Plate::State::Refused:
            return style->standardIcon(QStyle::SP_MessageBoxWarning);
        }
        return {};
    }
    default:
        return {};
    }
}

bool BookTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != Place)
        return false;
    // Anything but fully checked counts as not chosen.
    m_chosen[index.row()] = value.toInt() == Qt::Checked;
    chosenChanged(index.row(), index.row());
    return true;
}

Qt::ItemFlags BookTableModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.column() == Place ? flags | Qt::ItemIsUserCheckable : flags;
}

QVariant BookTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of the Column enum, whose values index this list.
    static const QStringList headers{QStringLiteral("Place"), QStringLiteral("ID"),
                                     QStringLiteral("Title"), QStringLiteral("State")};
    return headers.value(section);
}

void BookTableModel::chosenChanged(int first, int last)
{
    emit dataChanged(index(first, Place), index(last, Place), {Qt::CheckStateRole});
    emit choiceChanged();
}

void BookTableModel::choose(const QList<int> &rows, bool chosen)
{
    for (const int row : rows)
        m_chosen[row] = chosen;
    // The rows given may be scattered, so one signal spans the whole table instead of one for each
    // row.
    if (!rows.isEmpty())
        chosenChanged(0, rowCount() - 1);
}

void BookTableModel::chooseGood(const QList<int> &rows)
{
    for (const int row : rows)
        m_chosen[row] = m_good.at(row);
    if (!rows.isEmpty())
        chosenChanged(0, rowCount() - 1);
}

void BookTableModel::chooseOnly(const QSet<std::pair<int, int>> &tableAndNumber)
{
    for (int row = 0; row < rowCount(); ++row) {
        const Plate plate = plateAt(row);
        // The pair is the table and the row's number in it, not the row of this model, so every
        // plate has to be built to compare.
        m_chosen[row] = tableAndNumber.contains({plate.table, plate.number});
    }
    // An empty table has no last row to name in the signal.
    if (rowCount() > 0)
        chosenChanged(0, rowCount() - 1);
}

QList<qsizetype> BookTableModel::chosenPlates() const
{
    QList<qsizetype> plates;
    // There is no load before the first showBooks() or after clear().
    if (!m_load)
        return plates;
    // Stops at m_plates because a duplicate's row is no index into the run's plates.
    for (qsizetype row = 0; row < m_plates; ++row) {
        if (m_chosen.at(row) && m_good.at(row))
            plates += row;
    }
    return plates;
}

QList<std::pair<qsizetype, QString>> BookTableModel::chosenUnmade() const
{
    QList<std::pair<qsizetype, QString>> unmade;
    for (int row = 0; row < rowCount(); ++row) {
        if (!m_chosen.at(row) || m_good.at(row))
            continue;
        const Plate plate = plateAt(row);
        // A row that is not made but whose state is Good is left out, as detailsOf() has no reason
        // to give for it. The details of a bad ID may span several lines here, unlike in the State
        // column.
        if (plate.state != Plate::State::Good)
            unmade.append({row, plate.place + QStringLiteral(": ") + stateWord(plate.state) +
                                    QStringLiteral(": ") + detailsOf(plate)});
    }
    return unmade;
}

// Counts chosen rows of every state, so it can be more than chosenPlates() returns.
int BookTableModel::chosenCount() const
{
    return int(std::count(m_chosen.cbegin(), m_chosen.cend(), true));
}

// Rows sharing an ID give one entry, so the set can be smaller than chosenCount().
QSet<QString> BookTableModel::chosenIds() const
{
    QSet<QString> ids;
    for (int row = 0; row < rowCount(); ++row) {
        if (m_chosen.at(row))
            ids.insert(plateAt(row).id);
    }
    return ids;
}

QSet<QString> BookTableModel::knownIds() const
{
    QSet<QString> ids;
    for (int row = 0; row < rowCount(); ++row)
        ids.insert(plateAt(row).id);
    return ids;
}
