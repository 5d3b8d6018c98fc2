/*
 * Converts between zero-based column numbers and spreadsheet letters, and builds the places that
 * reports name: file and line for text; file, sheet and cell for spreadsheets.
 */
#include "catalogue/catalogue.h"

#include "checker/showntext.h"
#include "spreadsheet/spreadsheet.h"

QString CatalogueRow::formulaWithoutValueMessage()
{
    return QStringLiteral(
        "a formula without a stored value; open and save the file in a spreadsheet program");
}

QString CatalogueTable::reference(const CatalogueRow &row, int column) const
{
    if (!isSpreadsheet())
        return ShownText::of(file) + u':' + QString::number(row.number);
    return ShownText::of(file + u':' + cellName(sheet, row.number, column));
}

QString CatalogueTable::cellName(const QString &sheet, int number, int column)
{
    SpreadsheetRow row;
    row.sheet = sheet;
    row.number = number;
    return row.reference(column);
}

QString CatalogueTable::columnName(int column)
{
    QString name;
    // Letters count from 1 and have no zero, so 1 is taken off before each division: column 27
    // gives B, then A, making "AB".
    for (int rest = column + 1; rest > 0; rest = (rest - 1) / 26)
        name.prepend(QChar(u'A' + (rest - 1) % 26));
    return name;
}

int CatalogueTable::columnOfName(const QString &name)
{
    // At most three letters keep the sum below far from overflow; "AB" comes to 1 * 26 + 2 - 1 =
    // 27.
    if (name.isEmpty() || name.size() > 3)
        return -1;
    int column = 0;
    for (const QChar c : name) {
        const QChar upper = c.toUpper();
        if (upper < u'A' || upper > u'Z')
            return -1;
        column = column * 26 + (upper.unicode() - u'A' + 1);
    }
    return column - 1;
}
