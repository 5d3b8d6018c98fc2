#include "spreadsheet/spreadsheet.h"

namespace {

QString columnName(int column)
{
    QString name;
    for (int left = column + 1; left > 0; left = (left - 1) / 26)
        name.prepend(QChar(u'A' + (left - 1) % 26));
    return name;
}

// As spreadsheets write it: plain when it is letters, digits and '_' not
// starting with a digit; otherwise in single quotes, each quote doubled.
QString sheetName(const QString &sheet)
{
    const bool plain = !sheet.isEmpty() && !sheet.front().isDigit() &&
                       std::all_of(sheet.begin(), sheet.end(),
                                   [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
    if (plain)
        return sheet;
    return u'\'' + QString(sheet).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

QString SpreadsheetRow::reference(int column) const
{
    return sheetName(sheet) + u'!' + columnName(column) + QString::number(number);
}

QByteArray sameSheetNameError(const QString &sheet)
{
    return "has two sheets named \"" + sheet.toUtf8() + '"';
}
