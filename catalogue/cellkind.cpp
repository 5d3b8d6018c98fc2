/*
 * Sorts the text of one cell into kinds by its shape alone, without regard to its column or
 * neighbours. of() trims the cell, sets apart those without digits, then tries the ID, date and
 * number tests in that order, and the first that fits decides. isPlaceholder() and isIdLike()
 * answer separate questions and are not steps of of(). Nothing is converted to a value.
 */
#include "catalogue/cellkind.h"

#include "catalogue/columnchoice.h"

#include <QList>

#include <array>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A run of digits at text[at], of from to to of them; at moves past it.
bool digits(QStringView text, qsizetype &at, int from, int to)
{
    // Takes the whole run even when it is too long, so "123" with a limit of 2 fails instead of
    // leaving a digit behind; at has moved on failure too.
    int count = 0;
    while (at < text.size() && isAsciiDigit(text.at(at))) {
        ++at;
        ++count;
    }
    return count >= from && count <= to;
}

bool sign(QStringView text, qsizetype &at, QStringView signs)
{
    if (at >= text.size() || !signs.contains(text.at(at)))
        return false;
    ++at;
    return true;
}

// Currency signs and codes before or after an amount.
QStringView withoutCurrency(QStringView text)
{
    static const std::array<QStringView, 14> currencies{
        u"\u20ac", u"$",   u"\u00a3", u"\u00a5", u"EUR", u"USD",     u"GBP",
        u"CHF",    u"SEK", u"NOK",    u"DKK",    u"kr",  u"z\u0142", u"K\u010d"};
    for (const QStringView currency : currencies) {
        if (text.startsWith(currency))
            return text.sliced(currency.size()).trimmed();
        if (text.endsWith(currency))
            return text.chopped(currency.size()).trimmed();
    }
    return text;
}

} // namespace

// 2012-09-29, 2012/9/29, 29.09.2012, 29/9/12, 9-29-2012; a time after it too.
bool CellKind::isDate(QStringView text)
{
    const qsizetype space = text.indexOf(u' ');
    const qsizetype timeAt = text.indexOf(u'T');
    // Only the part before a space, or else before a T, is tested; what follows is not looked at.
    const QStringView date = text.first(space >= 0 ? space : timeAt >= 0 ? timeAt : text.size());
    qsizetype at = 0;
    // Four digits and then none mean that the year comes first. The shortest such date, 2012-9-2,
    // has 8 characters, and that size also keeps at(4) in range.
    if (date.size() >= 8 && isAsciiDigit(date.at(0)) && isAsciiDigit(date.at(3)) &&
        isAsciiDigit(date.at(2)) && isAsciiDigit(date.at(1)) && !isAsciiDigit(date.at(4))) {
        return digits(date, at, 4, 4) && sign(date, at, u"-/.") && digits(date, at, 1, 2) &&
               sign(date, at, u"-/.") && digits(date, at, 1, 2) && at == date.size();
    }
    return digits(date, at, 1, 2) && sign(date, at, u"-/.") && digits(date, at, 1, 2) &&
           sign(date, at, u"-/.") && digits(date, at, 2, 4) && at == date.size();
}

// 1815, -3, 12.50, 1,234.5, 1.234,50, 12 500, 19,95 EUR, $12, 12,-, 5%.
bool CellKind::isNumber(QStringView text)
{
    // The order of stripping matters: "12,- EUR" loses the currency, then ",-", and 12 is left for
    // the test.
    QStringView number = withoutCurrency(text);
    if (number.endsWith(u'%'))
        number.chop(1);
    if (number.endsWith(u",-") || number.endsWith(u".-"))
        number.chop(2);
    if (number.startsWith(u'-') || number.startsWith(u'+') || number.startsWith(u'\u2212'))
        number = number.sliced(1);
    if (number.isEmpty() || !isAsciiDigit(number.front()) || !isAsciiDigit(number.back()))
        return false;
    // Separators are not checked for grouping, so 29.09.2012 passes here as well; of() therefore
    // asks isDate() first.
    for (const QChar c : number) {
        if (!isAsciiDigit(c) && c != u'.' && c != u',' && c != u' ' && c != u'\'' &&
            c != u'\u00a0' && c != u'\u202f')
            return false;
    }
    return true;
}

CellKind::Kind CellKind::of(QStringView cell)
{
    const QStringView text = cell.trimmed();
    if (text.isEmpty())
        return Empty;
    bool letters = false;
    bool figures = false;
    for (const QChar c : text) {
        letters = letters || c.isLetter();
        figures = figures || c.isDigit();
    }
    if (!figures)
        return letters ? Words : Signs;
    if (ColumnChoice::isIdShaped(text.toString()))
        return Id;
    if (isDate(text))
        return Date;
    if (isNumber(text))
        return Number;
    // What gets this far has a digit but none of the shapes above; 12/5, if not taken as an ID,
    // ends as Figures.
    return letters ? WordsAndFigures : Figures;
}

bool CellKind::isPlaceholder(QStringView cell)
{
    static const QList<QStringView> placeholders{u"tbd",     u"tba",     u"todo", u"to do", u"n/a",
                                                 u"na",      u"n.a.",    u"none", u"nil",   u"null",
                                                 u"pending", u"unknown", u"new",  u"x",     u"xx",
                                                 u"xxx",     u"offen",   u"neu",  u"fehlt"};
    const QStringView text = cell.trimmed();
    if (text.isEmpty())
        return true;
    if (std::all_of(text.cbegin(), text.cend(),
                    [](QChar c) { return !c.isLetterOrNumber() && !c.isSpace(); }))
        return true; // "?", "-", "--", "..."
    // The whole cell must match, so "New" counts but "New poems" does not.
    return std::any_of(placeholders.cbegin(), placeholders.cend(), [&](QStringView placeholder) {
        return text.compare(placeholder, Qt::CaseInsensitive) == 0;
    });
}

bool CellKind::isIdLike(QStringView cell)
{
    // "rv61" and "1815" pass; "Vol 3" fails at its space and "abc" for want of a digit.
    const QStringView text = cell.trimmed();
    if (text.size() < 3 || text.size() > 12)
        return false;
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit())
            digit = true;
        else if (!c.isLetter() && c != u'-' && c != u'\u2013')
            return false;
    }
    return digit;
}
