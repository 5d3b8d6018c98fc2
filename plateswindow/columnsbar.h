#pragma once

#include "plates/platetable.h"

#include <QGroupBox>
#include <QList>

class QComboBox;

// The columns chosen in each table of the catalogues, shown with the
// header's own texts: the ID column, the title column and the header row.
// Each can be changed from the table's columns; the window reads the
// catalogues again with the new choice.
class ColumnsBar : public QGroupBox
{
    Q_OBJECT

public:
    explicit ColumnsBar(QWidget *parent = nullptr);

    // names are as the window shows them, in the tables' order.
    void showTables(const QList<PlateTable> &tables, const QStringList &names);

signals:
    // Columns by their letters, for the table of that name().
    void columnsChosen(const QString &table, const QString &idColumn, const QString &titleColumn);
    // A header row by its number, 0 for none.
    void headerChosen(const QString &table, int number);

private:
    void showTable(int table);
    void fillColumns(QComboBox *box, const PlateTable &table, int chosen);
    void fillHeader(const PlateTable &table);
    void chooseColumns();

    QList<PlateTable> m_tables;
    QComboBox *m_table;
    QComboBox *m_id;
    QComboBox *m_title;
    QComboBox *m_header;
};
