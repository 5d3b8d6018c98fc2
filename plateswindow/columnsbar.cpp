/*
 * Shows the columns and the header row of one table at a time and sends the user's picks out as
 * signals. showTables() takes a copy of the tables, and showTable() fills the other boxes from the
 * one picked. The bar does not change its copy after a pick: the new choice appears when
 * showTables() is called with tables read again.
 */
#include "plateswindow/columnsbar.h"

#include "checker/showntext.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>

ColumnsBar::ColumnsBar(QWidget *parent)
    : QGroupBox(QStringLiteral("Columns"), parent), m_table(new QComboBox), m_id(new QComboBox),
      m_title(new QComboBox), m_header(new QComboBox)
{
    setObjectName(QStringLiteral("columnsBar"));
    setAccessibleName(QStringLiteral("Columns"));
    m_table->setObjectName(QStringLiteral("tableBox"));
    m_table->setAccessibleName(QStringLiteral("Catalogue sheet"));
    m_id->setObjectName(QStringLiteral("idColumnBox"));
    m_id->setAccessibleName(QStringLiteral("ID column"));
    m_title->setObjectName(QStringLiteral("titleColumnBox"));
    m_title->setAccessibleName(QStringLiteral("Title column"));
    m_header->setObjectName(QStringLiteral("headerRow"));
    m_header->setAccessibleName(QStringLiteral("Header row"));
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Catalog&ue sheet:"), m_table);
    form->addRow(QStringLiteral("I&D column:"), m_id);
    form->addRow(QStringLiteral("Tit&le column:"), m_title);
    form->addRow(QStringLiteral("He&ader row:"), m_header);
    // The table box reports each change of index, whoever makes it. The other three use activated,
    // which comes from the user's pick alone, so filling them does not ask for another read.
    connect(m_table, &QComboBox::currentIndexChanged, this, &ColumnsBar::showTable);
    connect(m_id, &QComboBox::activated, this, &ColumnsBar::chooseColumns);
    connect(m_title, &QComboBox::activated, this, &ColumnsBar::chooseColumns);
    connect(m_header, &QComboBox::activated, this, [this] {
        const int table = m_table->currentIndex();
        if (table >= 0 && table < m_tables.size())
            emit headerChosen(m_tables.at(table).name(), m_header->currentData().toInt());
    });
    setEnabled(false);
}

void ColumnsBar::showTables(const QList<PlateTable> &tables, const QStringList &names)
{
    const QString shown = m_table->currentText();
    m_tables = tables;
    {
        // Without the blocker, clear() and the first addItem() would each call showTable() while
        // the list is half built; it is called once below instead. A table no longer listed gives
        // -1 from findText(), which becomes the first entry. With no names the index stays -1 and
        // showTable() empties the boxes.
        const QSignalBlocker blocker(m_table);
        m_table->clear();
        for (const QString &name : names)
            m_table->addItem(ShownText::of(name));
        m_table->setCurrentIndex(std::max(0, m_table->findText(shown)));
    }
    setEnabled(!tables.isEmpty());
    showTable(m_table->currentIndex());
}

void ColumnsBar::showTable(int table)
{
    if (table < 0 || table >= m_tables.size()) {
        m_id->clear();
        m_title->clear();
        m_header->clear();
        return;
    }
    const PlateTable &shown = m_tables.at(table);
    fillColumns(m_id, shown, shown.columns.idColumn);
    fillColumns(m_title, shown, shown.columns.titleColumn);
    if (shown.columns.titleColumn < 0)
        m_title->setCurrentIndex(m_title->findData(QString()));
    fillHeader(shown);
}

// "row 1: Shelf, Title, Book ID", or none: the rows that may head the table.
void ColumnsBar::fillHeader(const PlateTable &table)
{
    const QSignalBlocker blocker(m_header);
    m_header->clear();
    m_header->addItem(QStringLiteral("none: the first row is a book"), 0);
    for (const CatalogueRow &row : table.rowsAbove) {
        QStringList cells;
        for (const QString &cell : row.cells) {
            if (!cell.trimmed().isEmpty())
                cells += ShownText::of(cell.simplified());
        }
        // Each entry carries its row number as data, so its place in the list does not matter. The
        // cell text is filled in last: a %1 inside a cell is then not taken for a place to fill.
        m_header->addItem(QStringLiteral("row %1: %2")
                              .arg(row.number)
                              .arg(cells.join(QStringLiteral(", ")).left(80)),
                          row.number);
    }
    m_header->setCurrentIndex(std::max(0, m_header->findData(table.columns.headerNumber)));
}

// "C — Catalogue ID": the letter, and the header's text when there is one.
void ColumnsBar::fillColumns(QComboBox *box, const PlateTable &table, int chosen)
{
    const QSignalBlocker blocker(box);
    box->clear();
    if (box == m_title)
        box->addItem(QStringLiteral("none found"), QString());
    QList<int> columns = table.filledColumns;
    // The chosen column is listed even when it is not among the filled ones, or the box could not
    // show it: with columns 0 and 3 filled and 2 chosen, the list holds 0, 2 and 3.
    if (chosen >= 0 && !columns.contains(chosen))
        columns += chosen;
    std::sort(columns.begin(), columns.end());
    for (const int column : std::as_const(columns)) {
        const QString letter = CatalogueTable::columnName(column);
        const QString header = table.header.value(column).simplified();
        box->addItem(header.isEmpty() ? letter
                                      : letter + QStringLiteral(" — ") + ShownText::of(header),
                     letter);
    }
    box->setCurrentIndex(
        std::max(0, box->findData(chosen >= 0 ? CatalogueTable::columnName(chosen) : QString())));
}

void ColumnsBar::chooseColumns()
{
    const int table = m_table->currentIndex();
    if (table < 0 || table >= m_tables.size())
        return;
    // Both columns go out though one was changed, because the window keeps them as a pair for the
    // table. The table goes by its name(), not by the text shown in the box.
    emit columnsChosen(m_tables.at(table).name(), m_id->currentData().toString(),
                       m_title->currentData().toString());
}
