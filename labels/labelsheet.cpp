#include "labelsheet.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

constexpr double inch = 25.4;

LabelSheet sheet(const char *code, QPageSize::PageSizeId paper, int columns, int rows, double width,
                 double height, double left, double top, double pitchX, double pitchY)
{
    return {
        QString::fromLatin1(code), paper, columns, rows, width, height, left, top, pitchX, pitchY};
}

LabelSheet inches(const char *code, int columns, int rows, double width, double height, double left,
                  double top, double pitchX, double pitchY)
{
    return sheet(code, QPageSize::Letter, columns, rows, width * inch, height * inch, left * inch,
                 top * inch, pitchX * inch, pitchY * inch);
}

bool readPair(const QString &text, double &first, double &second)
{
    const QStringList parts = text.split(u',');
    bool firstOk = false;
    bool secondOk = false;
    if (parts.size() == 2) {
        first = parts.at(0).toDouble(&firstOk);
        second = parts.at(1).toDouble(&secondOk);
    }
    return firstOk && secondOk;
}

QString millimetres(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

QList<LabelSheet> LabelSheet::builtIn()
{
    return {
        sheet("3474", QPageSize::A4, 3, 8, 70, 37, 0, 0.5, 70, 37),
        sheet("3475", QPageSize::A4, 3, 8, 70, 36, 0, 4.5, 70, 36),
        sheet("L7160", QPageSize::A4, 3, 7, 63.5, 38.1, 7.2, 15.1, 66, 38.1),
        sheet("L7163", QPageSize::A4, 2, 7, 99.1, 38.1, 4.65, 15.1, 101.6, 38.1),
        sheet("L7162", QPageSize::A4, 2, 8, 99.1, 33.9, 4.65, 12.9, 101.6, 33.9),
        sheet("L7165", QPageSize::A4, 2, 4, 99.1, 67.7, 4.65, 13.1, 101.6, 67.7),
        sheet("3657", QPageSize::A4, 4, 10, 48.5, 25.4, 8, 21.5, 48.5, 25.4),
        inches("5163", 2, 5, 4, 2, 0.15625, 0.5, 4.1875, 2),
        inches("5162", 2, 7, 4, 1.3333, 0.15625, 0.8333, 4.1875, 1.3333),
        inches("5161", 2, 10, 4, 1, 0.15625, 0.5, 4.1875, 1),
        inches("5160", 3, 10, 2.625, 1, 0.1875, 0.5, 2.75, 1),
    };
}

LabelSheet LabelSheet::localeDefault()
{
    const QString code = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                             ? QStringLiteral("5163")
                             : QStringLiteral("3474");
    QString error;
    return *parse(code, error);
}

QRectF LabelSheet::labelRect(int index) const
{
    const int column = index % columns;
    const int row = index / columns;
    return {left + column * pitchX, top + row * pitchY, width, height};
}

QSizeF LabelSheet::paperSize() const
{
    return QPageSize(paper).size(QPageSize::Millimeter);
}

QByteArray LabelSheet::mediaName() const
{
    return paper == QPageSize::Letter ? QByteArrayLiteral("na_letter_8.5x11in")
                                      : QByteArrayLiteral("iso_a4_210x297mm");
}

QString LabelSheet::paperName() const
{
    return paper == QPageSize::Letter ? QStringLiteral("Letter") : QStringLiteral("A4");
}

QString LabelSheet::description() const
{
    QString text =
        QStringLiteral("%1x%2:%3x%4mm:paper=%5:margin=%6,%7:pitch=%8,%9")
            .arg(columns)
            .arg(rows)
            .arg(millimetres(width), millimetres(height), paperName().toLower(), millimetres(left),
                 millimetres(top), millimetres(pitchX), millimetres(pitchY));
    return code.isEmpty() ? text : code + QStringLiteral(" (") + text + u')';
}

bool LabelSheet::isSound(QString &error) const
{
    const QSizeF page = paperSize();
    // A label may reach past the paper by a rounding of its printed size.
    constexpr double slack = 0.1;
    if (columns < 1 || rows < 1 || width <= 0 || height <= 0) {
        error = QStringLiteral("a sheet needs at least one label of some size");
        return false;
    }
    const QRectF last = labelRect(labelsPerSheet() - 1);
    if (left < -slack || top < -slack || last.right() > page.width() + slack ||
        last.bottom() > page.height() + slack)
        error = QStringLiteral("the labels reach past the %1 paper").arg(paperName());
    else if (pitchX < width - slack || pitchY < height - slack)
        error = QStringLiteral("the labels overlap: a pitch is smaller than a label");
    else
        return true;
    return false;
}

std::optional<LabelSheet> LabelSheet::parse(const QString &text, QString &error)
{
    for (const LabelSheet &known : builtIn()) {
        if (known.code.compare(text, Qt::CaseInsensitive) == 0)
            return known;
    }
    static const QRegularExpression shape(
        QStringLiteral(R"(^(\d+)x(\d+):(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)mm((?::[a-z]+=[^:]*)*)$)"));
    const QRegularExpressionMatch match = shape.match(text);
    error = QStringLiteral("'%1' is neither a sheet of the table (see --list-labels) nor "
                           "COLSxROWS:WIDTHxHEIGHTmm[:paper=a4|letter][:margin=LEFT,TOP]"
                           "[:pitch=X,Y]")
                .arg(text);
    if (!match.hasMatch())
        return std::nullopt;
    LabelSheet sheet{{},
                     QPageSize::A4,
                     match.captured(1).toInt(),
                     match.captured(2).toInt(),
                     match.captured(3).toDouble(),
                     match.captured(4).toDouble(),
                     -1,
                     -1,
                     0,
                     0};
    sheet.pitchX = sheet.width;
    sheet.pitchY = sheet.height;
    bool margin = false;
    for (const QString &part : match.captured(5).split(u':', Qt::SkipEmptyParts)) {
        const QString name = part.section(u'=', 0, 0);
        const QString value = part.section(u'=', 1);
        bool ok = true;
        if (name == u"paper" && (value == u"a4" || value == u"letter"))
            sheet.paper = value == u"a4" ? QPageSize::A4 : QPageSize::Letter;
        else if (name == u"margin")
            ok = margin = readPair(value, sheet.left, sheet.top);
        else if (name == u"pitch")
            ok = readPair(value, sheet.pitchX, sheet.pitchY);
        else
            ok = false;
        if (!ok)
            return std::nullopt;
    }
    if (!margin) {
        const QSizeF page = sheet.paperSize();
        sheet.left = (page.width() - (sheet.columns - 1) * sheet.pitchX - sheet.width) / 2;
        sheet.top = (page.height() - (sheet.rows - 1) * sheet.pitchY - sheet.height) / 2;
    }
    if (!sheet.isSound(error))
        return std::nullopt;
    error.clear();
    return sheet;
}
