/*
 * Turns sheets of equal labels, held as one or more grids on a paper, into rectangles in
 * millimetres and back into text. parse() takes a built-in code or a colon-separated description,
 * fills one grid from it and has isSound() expand that grid and measure it against the paper and
 * its own labels. labelRects() fixes the order in which labels are numbered; labelRect() and
 * rowAndColumn() count by the same order, so a change to one must be carried to the others.
 */
#include "labels/labelsheet.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace {

constexpr double inch = 25.4;
// Labels of one row may stand a rounding apart; so may touching labels.
constexpr double slack = 0.1;
// A label may reach past the paper by a rounding of its printed size: the
// built-in 3475 by 0.15 mm.
constexpr double paperSlack = 0.2;
// The label database's own rounding: Herma 4464 reaches 0.61 mm past its A4,
// Avery 8666's labels overlap by 0.25 mm.
constexpr double databasePaperSlack = 1;
constexpr double databaseOverlapSlack = 0.3;

// Makes a sheet of a single grid. Left and top place the first label; a pitch runs from one
// label's edge to the same edge of the next, gap included. L7160 ends at 7.2 + 2 x 66 + 63.5 =
// 202.7 mm of A4's 210.
KnownSheet sheet(const char *brand, const char *code, QPageSize::PageSizeId paper, int columns,
                 int rows, double width, double height, double left, double top, double pitchX,
                 double pitchY)
{
    return {QString::fromLatin1(brand),
            {QString::fromLatin1(code),
             QPageSize(paper),
             width,
             height,
             {{columns, rows, left, top, pitchX, pitchY}}}};
}

KnownSheet inches(const char *code, int columns, int rows, double width, double height, double left,
                  double top, double pitchX, double pitchY)
{
    return sheet("Avery", code, QPageSize::Letter, columns, rows, width * inch, height * inch,
                 left * inch, top * inch, pitchX * inch, pitchY * inch);
}

// Counts and sizes beyond these hold no plate, and would overflow.
constexpr int mostLabelsAcross = 100;
constexpr double smallestLabel = 5; // mm

// Takes 7, 7.2 and .5, but no sign or exponent, so a typed margin or pitch cannot be negative. It
// is exactly one capturing group: readPair() and parse() count their captures by that.
const QString numberPattern = QStringLiteral(R"((\d+(?:\.\d+)?|\.\d+))");

// A length or a pair of them, in the unit given; nothing, with error set,
// when text is not one.
std::optional<QPointF> readPair(const QString &part, const QString &text, double unit,
                                const QString &example, QString &error)
{
    static const QRegularExpression pair(QStringLiteral("^%1,%1$").arg(numberPattern));
    const QRegularExpressionMatch match = pair.match(text);
    if (match.hasMatch())
        return QPointF(match.captured(1).toDouble() * unit, match.captured(2).toDouble() * unit);
    // One comma parts the two numbers, so only a second one shows that commas were meant as
    // decimals: 7,2,15,1 gets that message, while 7,2 is read as 7 and 2.
    error = text.count(u',') > 1
                ? QStringLiteral("'%1': a decimal comma; write the decimals after a point, as %2")
                      .arg(part, example)
                : QStringLiteral("'%1': two numbers expected, as %2").arg(part, example);
    return std::nullopt;
}

QString millimetres(double value)
{
    // Six significant digits without trailing zeros hide the noise of converting inches, and the
    // decimal sign is a point in every locale, as parse() needs it.
    return QString::number(value, 'g', 6);
}

// To a hundredth of a millimetre, for messages.
QString roundedMillimetres(double value)
{
    return millimetres(std::round(value * 100) / 100);
}

// How far the rects reach past the paper, 0 when they do not.
double pastPaper(const QList<QRectF> &rects, const QSizeF &paper)
{
    // The largest overrun at one of the four edges counts, not their sum.
    double past = 0;
    for (const QRectF &rect : rects) {
        past = std::max({past, -rect.left(), -rect.top(), rect.right() - paper.width(),
                         rect.bottom() - paper.height()});
    }
    return past;
}

// The depth of the first overlap of two rects of one size found deeper than
// within each way, 0 when there is none: swept from left to right, each rect
// is compared only with the earlier ones near enough across, by their tops.
double overlapDeeperThan(QList<QRectF> rects, double within)
{
    if (rects.isEmpty())
        return 0;
    // One size stands for all the rects, so the sweep holds only for labels of a single sheet.
    const QSizeF size = rects.first().size();
    std::sort(rects.begin(), rects.end(),
              [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    std::multimap<double, double> near; // the tops of those near enough across, with their lefts
    // The same labels as in near, in order of their left edges. Keeping iterators lets a label be
    // dropped exactly, even when others share its top; a multimap's iterators outlive other
    // insertions and erasures.
    std::deque<std::multimap<double, double>::iterator> byLeft;
    for (const QRectF &rect : std::as_const(rects)) {
        // Drops labels that overlap this one across by no more than within. With 70 mm labels and
        // 0.1, one at 0 goes once the sweep reaches 69.9. Lefts only grow, so a dropped label
        // cannot matter to a later one.
        while (!byLeft.empty() && byLeft.front()->second <= rect.left() - size.width() + within) {
            near.erase(byLeft.front());
            byLeft.pop_front();
        }
        // Looks for a top strictly less than a height, less within, away. For a top of 74.5 and a
        // height of 37 with 0.1, that is between 37.6 and 111.4, so a touching neighbour at 37.5
        // is passed over. The tops are sorted, so the first one above the lower bound settles it.
        const auto found = near.upper_bound(rect.top() - size.height() + within);
        if (found != near.end() && found->first < rect.top() + size.height() - within) {
            // The lesser of the depths across and down, for the first pair met; a deeper overlap
            // may lie further on.
            return std::min(size.width() - (rect.left() - found->second),
                            size.height() - std::abs(rect.top() - found->first));
        }
        byLeft.push_back(near.emplace(rect.top(), rect.left()));
    }
    return 0;
}

} // namespace

// parse() hands these out without isSound(), so a new entry has to fit its paper as written. Codes
// are compared without brand or case and the first match wins, so each must be unique here.
QList<KnownSheet> LabelSheet::builtIn()
{
    return {
        sheet("Zweckform", "3474", QPageSize::A4, 3, 8, 70, 37, 0, 0.5, 70, 37),
        sheet("Zweckform", "3475", QPageSize::A4, 3, 8, 70, 36, 0, 4.5, 70, 36),
        sheet("Avery", "L7160", QPageSize::A4, 3, 7, 63.5, 38.1, 7.2, 15.1, 66, 38.1),
        sheet("Avery", "L7163", QPageSize::A4, 2, 7, 99.1, 38.1, 4.65, 15.1, 101.6, 38.1),
        sheet("Avery", "L7162", QPageSize::A4, 2, 8, 99.1, 33.9, 4.65, 12.9, 101.6, 33.9),
        sheet("Avery", "L7165", QPageSize::A4, 2, 4, 99.1, 67.7, 4.65, 13.1, 101.6, 67.7),
        sheet("Zweckform", "3657", QPageSize::A4, 4, 10, 48.5, 25.4, 8, 21.5, 48.5, 25.4),
        inches("5163", 2, 5, 4, 2, 0.15625, 0.5, 4.1875, 2),
        inches("5162", 2, 7, 4, 1.3333, 0.15625, 0.8333, 4.1875, 1.3333),
        inches("5161", 2, 10, 4, 1, 0.15625, 0.5, 4.1875, 1),
        inches("5160", 3, 10, 2.625, 1, 0.1875, 0.5, 2.75, 1),
    };
}

// Both codes must stay in builtIn(): parse() finds them there, which is why its result is
// dereferenced at once. Only the US system gets Letter; the UK's imperial one gets A4.
LabelSheet LabelSheet::localeDefault()
{
    const QString code = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                             ? QStringLiteral("5163")
                             : QStringLiteral("3474");
    QString error;
    return *parse(code, error);
}

int LabelSheet::labelsPerSheet() const
{
    int labels = 0;
    for (const LabelLayout &layout : layouts)
        labels += layout.columns * layout.rows;
    return labels;
}

QList<QRectF> LabelSheet::labelRects() const
{
    // Row by row, each from the left, which is the numbering labelRect() works out by division.
    QList<QRectF> rects;
    for (const LabelLayout &layout : layouts) {
        for (int row = 0; row < layout.rows; ++row) {
            for (int column = 0; column < layout.columns; ++column) {
                rects += QRectF(layout.left + column * layout.pitchX,
                                layout.top + row * layout.pitchY, width, height);
            }
        }
    }
    // One layout is in order already; labels of several go across the whole
    // sheet, then down.
    if (layouts.size() > 1) {
        std::stable_sort(rects.begin(), rects.end(), [](const QRectF &a, const QRectF &b) {
            return a.top() < b.top() - slack || (a.top() < b.top() + slack && a.left() < b.left());
        });
    }
    return rects;
}

QRectF LabelSheet::labelRect(int index) const
{
    // A single grid needs no list. Index 10 on L7160 is column 1, row 3, both from 0: left 73.2,
    // top 129.4. The index is not checked here and must be below labelsPerSheet(); with several
    // grids, one out of range gives an empty rect.
    if (layouts.size() == 1) {
        const LabelLayout &layout = layouts.first();
        const int column = index % layout.columns;
        const int row = index / layout.columns;
        return {layout.left + column * layout.pitchX, layout.top + row * layout.pitchY, width,
                height};
    }
    return labelRects().value(index);
}

QPoint LabelSheet::rowAndColumn(int index) const
{
    // Walks the sheet's order and starts a row wherever a top differs from the label before by
    // slack or more, so grids side by side share rows. Both counts start at 1, the column in x and
    // the row in y: index 4 of a 3x8 sheet is column 2, row 2. An index past the end gives the
    // last label's place.
    const QList<QRectF> rects = labelRects();
    int row = 1;
    int column = 1;
    for (int i = 1; i <= index && i < rects.size(); ++i) {
        const bool sameRow = std::abs(rects.at(i).top() - rects.at(i - 1).top()) < slack;
        row += sameRow ? 0 : 1;
        column = sameRow ? column + 1 : 1;
    }
    return {column, row};
}

QSizeF LabelSheet::paperSize() const
{
    return paper.size(QPageSize::Millimeter);
}

QByteArray LabelSheet::mediaName() const
{
    // The names for Letter and A4 are the self-describing media names that IPP printing uses; a
    // custom size is spelled out in the same pattern.
    switch (paper.id()) {
    case QPageSize::Letter:
        return QByteArrayLiteral("na_letter_8.5x11in");
    case QPageSize::A4:
        return QByteArrayLiteral("iso_a4_210x297mm");
    case QPageSize::Custom: {
        const QSizeF size = paperSize();
        return QStringLiteral("custom_rv61_%1x%2mm")
            .arg(millimetres(size.width()), millimetres(size.height()))
            .toLatin1();
    }
    default:
        // Qt's key is by default the PPD keyword of the paper, as "Legal".
        return paper.key().toLatin1();
    }
}

QString LabelSheet::paperName() const
{
    switch (paper.id()) {
    case QPageSize::Letter:
        return QStringLiteral("US Letter");
    case QPageSize::Legal:
        return QStringLiteral("US Legal");
    case QPageSize::Custom: {
        const QSizeF size = paperSize();
        return QStringLiteral("%1x%2 mm")
            .arg(millimetres(size.width()), millimetres(size.height()));
    }
    default:
        return paper.name();
    }
}

// As --labels takes it.
QString LabelSheet::paperKeyword() const
{
    // parse() knows only a4 and letter. Lower case is enough for A4, but "us letter" would be
    // refused.
    return paper.id() == QPageSize::Letter ? QStringLiteral("letter") : paperName().toLower();
}

QString LabelSheet::description() const
{
    QString text;
    if (layouts.size() == 1) {
        const LabelLayout &layout = layouts.first();
        // Written in the form parse() reads, always in millimetres, as
        // 3x7:63.5x38.1mm:paper=a4:margin=7.2,15.1:pitch=66,38.1. Several grids cannot be put that
        // way, so they get a summary instead.
        text = QStringLiteral("%1x%2:%3x%4mm:paper=%5:margin=%6,%7:pitch=%8,%9")
                   .arg(layout.columns)
                   .arg(layout.rows)
                   .arg(millimetres(width), millimetres(height), paperKeyword(),
                        millimetres(layout.left), millimetres(layout.top),
                        millimetres(layout.pitchX), millimetres(layout.pitchY));
    } else {
        text = QStringLiteral("%1 labels of %2x%3mm in %4 groups on %5 paper")
                   .arg(labelsPerSheet())
                   .arg(millimetres(width), millimetres(height))
                   .arg(layouts.size())
                   .arg(paperName());
    }
    return code.isEmpty() ? text : code + QStringLiteral(" (") + text + u')';
}

bool LabelSheet::isSound(QString &error, Rounding rounding) const
{
    // Asking for "not greater than 0" also refuses a NaN, which a plain comparison with <= would
    // let through.
    bool empty = layouts.isEmpty() || !(width > 0) || !(height > 0);
    for (const LabelLayout &layout : layouts)
        empty = empty || layout.columns < 1 || layout.rows < 1;
    if (empty) {
        error = QStringLiteral("a sheet needs at least one label of some size");
        return false;
    }
    // Database rounding widens both limits: 70 mm labels at a pitch of 69.8 overlap by 0.2, which
    // passes under 0.3 but not under 0.1.
    const bool database = rounding == Rounding::Database;
    const QList<QRectF> rects = labelRects();
    const double past = pastPaper(rects, paperSize());
    if (!(past <= (database ? databasePaperSlack : paperSlack))) {
        error = QStringLiteral("the labels reach %1 mm past the %2 paper")
                    .arg(roundedMillimetres(past), paperName());
        return false;
    }
    const double overlap = overlapDeeperThan(rects, database ? databaseOverlapSlack : slack);
    if (overlap > 0) {
        error = QStringLiteral("the labels overlap by %1 mm: a pitch is smaller than a label")
                    .arg(roundedMillimetres(overlap));
        return false;
    }
    return true;
}

bool LabelSheet::isNumbers(const QString &text)
{
    // Only the start is looked at, to tell a description from a name: 3x8 and 3x8:70x37mm match,
    // 70x37mm does not. A match does not mean parse() will accept it; 0x8 matches too.
    static const QRegularExpression numbers(QStringLiteral(R"(^\d+x\d+(:|$))"),
                                            QRegularExpression::CaseInsensitiveOption);
    return numbers.match(text).hasMatch();
}

// Each mistake gets its own message, naming the part that is wrong.
std::optional<LabelSheet> LabelSheet::parse(const QString &text, QString &error)
{
    // Codes come first and are compared with the whole text, before it is taken apart.
    for (const KnownSheet &known : builtIn()) {
        if (known.sheet.code.compare(text, Qt::CaseInsensitive) == 0)
            return known.sheet;
    }
    // Even an empty text splits into one part, so first() has something to return and the counts
    // message is given.
    const QStringList parts = text.split(u':');
    static const QRegularExpression counts(QStringLiteral(R"(^(\d+)x(\d+)$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Both places take the number pattern, which makes the width capture 1, the height 2 and the
    // unit 3.
    static const QRegularExpression size(QStringLiteral("^%1x%1(mm|in)$").arg(numberPattern),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch countsMatch = counts.match(parts.first());
    if (!countsMatch.hasMatch()) {
        error = QStringLiteral("'%1': COLSxROWS expected, as 3x8").arg(parts.first());
        return std::nullopt;
    }
    const int columns = countsMatch.captured(1).toInt();
    const int rows = countsMatch.captured(2).toInt();
    // The length test refuses longer digit strings whatever their value, so 0003 fails as 1000
    // does. toInt() gives 0 for a number too large for an int.
    if (countsMatch.captured(1).size() > 3 || countsMatch.captured(2).size() > 3 ||
        columns > mostLabelsAcross || rows > mostLabelsAcross || columns < 1 || rows < 1) {
        error = QStringLiteral("'%1': from 1 to %2 labels across and down")
                    .arg(parts.first())
                    .arg(mostLabelsAcross);
        return std::nullopt;
    }
    if (parts.size() < 2) {
        error = QStringLiteral("'%1': the size of a label is missing, as %1:70x37mm").arg(text);
        return std::nullopt;
    }
    const QRegularExpressionMatch sizeMatch = size.match(parts.at(1));
    if (!sizeMatch.hasMatch()) {
        error = parts.at(1).contains(u',')
                    ? QStringLiteral("'%1': a decimal comma; write the decimals after a point, "
                                     "as 63.5x38.1mm")
                          .arg(parts.at(1))
                    : QStringLiteral("'%1': WIDTHxHEIGHT in mm or in expected, as 70x37mm or "
                                     "4x2in")
                          .arg(parts.at(1));
        return std::nullopt;
    }
    // The size's unit also holds for margin and pitch, which carry none: in
    // 2x5:4x2in:margin=0.15625,0.5 the margin is in inches.
    const double unit = sizeMatch.captured(3).compare(u"in", Qt::CaseInsensitive) == 0 ? inch : 1;
    LabelSheet sheet;
    sheet.width = sizeMatch.captured(1).toDouble() * unit;
    sheet.height = sizeMatch.captured(2).toDouble() * unit;
    if (sheet.width < smallestLabel || sheet.height < smallestLabel) {
        error = QStringLiteral("'%1': a label is at least %2 mm each way")
                    .arg(parts.at(1))
                    .arg(smallestLabel);
        return std::nullopt;
    }
    // Without pitch= the labels touch, as the pitch is then the label's own size.
    LabelLayout layout{columns, rows, 0, 0, sheet.width, sheet.height};
    bool margin = false;
    // The parts may come in any order, and a repeated one replaces the earlier.
    for (const QString &part : parts.mid(2)) {
        const QString name = part.section(u'=', 0, 0).toLower();
        const QString value = part.section(u'=', 1);
        std::optional<QPointF> pair;
        if (name == u"paper" && value.compare(u"a4", Qt::CaseInsensitive) == 0) {
            sheet.paper = QPageSize(QPageSize::A4);
            continue;
        }
        if (name == u"paper" && value.compare(u"letter", Qt::CaseInsensitive) == 0) {
            sheet.paper = QPageSize(QPageSize::Letter);
            continue;
        }
        if (name == u"paper") {
            error = QStringLiteral("'%1': a4 or letter expected").arg(part);
            return std::nullopt;
        }
        if (name != u"margin" && name != u"pitch") {
            error = QStringLiteral("'%1': paper=, margin= or pitch= expected").arg(part);
            return std::nullopt;
        }
        pair = readPair(part, value, unit,
                        name == u"margin" ? QStringLiteral("margin=7.2,15.1")
                                          : QStringLiteral("pitch=66,38.1"),
                        error);
        if (!pair)
            return std::nullopt;
        if (name == u"margin") {
            margin = true;
            layout.left = pair->x();
            layout.top = pair->y();
        } else {
            layout.pitchX = pair->x();
            layout.pitchY = pair->y();
        }
    }
    // Centring has to wait for the end of the loop, since paper= and pitch= both change it. For
    // 3x8:70x37mm on A4 the left is (210 - 2 x 70 - 70) / 2 = 0 and the top (297 - 7 x 37 - 37) /
    // 2 = 0.5, as in the built-in 3474. A grid too large gets a negative margin, which isSound()
    // then measures as reaching past the paper.
    if (!margin) {
        const QSizeF page = sheet.paperSize();
        layout.left = (page.width() - (layout.columns - 1) * layout.pitchX - sheet.width) / 2;
        layout.top = (page.height() - (layout.rows - 1) * layout.pitchY - sheet.height) / 2;
    }
    sheet.layouts = {layout};
    if (!sheet.isSound(error))
        return std::nullopt;
    // isSound() leaves error alone when it succeeds, so text from an earlier call would otherwise
    // remain.
    error.clear();
    return sheet;
}
