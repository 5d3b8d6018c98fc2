#pragma once

#include "plates/plate.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class CatalogueLoad;

// The books of the catalogues read, one row each: the run's plates in
// order, then the rows whose ID stands on several, with the place, the ID,
// the title and the state, marked by an icon and a word. A checkbox on each
// chooses it; a new catalogue starts with every good ID chosen, as
// rv61-plates --all --skip-bad chooses.
class BookTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Place, Id, Title, State, ColumnCount };
    // The row's order in the catalogues, for sorting by place.
    static constexpr int OrderRole = Qt::UserRole;

    explicit BookTableModel(QObject *parent = nullptr);

    // The books of load, chosen by ID as they were where an ID was there
    // before, and by their state where it is new.
    void showBooks(std::shared_ptr<CatalogueLoad> load);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    Plate plateAt(int row) const;
    bool isChosen(int row) const { return m_chosen.at(row); }
    // Sets the choice of rows, leaving every other as it is.
    void choose(const QList<int> &rows, bool chosen);
    // Of rows, chooses the good ones and no other.
    void chooseGood(const QList<int> &rows);
    // The rows of the tables and numbers given, and no other.
    void chooseOnly(const QSet<std::pair<int, int>> &tableAndNumber);

    // The run's plates chosen whose plates are made, in the run's order.
    QList<qsizetype> chosenPlates() const;
    // The chosen rows whose plates are not made, with why: "PLACE: why".
    QList<std::pair<qsizetype, QString>> chosenUnmade() const;
    int chosenCount() const;
    QSet<QString> chosenIds() const;
    QSet<QString> knownIds() const;

signals:
    void choiceChanged();

private:
    static QString stateWord(Plate::State state);
    static QString detailsOf(const Plate &plate);
    QVariant display(const Plate &plate, int column) const;
    void chosenChanged(int first, int last);

    std::shared_ptr<CatalogueLoad> m_load;
    qsizetype m_plates = 0; // of the run; the duplicates follow
    std::vector<bool> m_chosen;
    std::vector<bool> m_good; // whose plate is made, so that a choice needs no texts
};
