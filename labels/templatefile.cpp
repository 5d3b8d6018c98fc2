/*
 * Reads XML lists of paper sizes and label templates into values in mm. readPapers comes first,
 * since readTemplates looks up papers in its result. Both check the root element with readRoot,
 * walk the elements with one stream reader and learn from finish whether the XML held up to the
 * end. readTemplate gathers a template's name, paper, shape and layouts, while a Reading handed
 * through the helpers keeps the first reason to leave it out. A template with a reason is listed
 * apart and reading goes on, whereas broken XML fails the whole file.
 */
#include "labels/templatefile.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <QtNumeric>

#include <cmath>
#include <limits>

namespace {

constexpr double millimetresPerPoint = 25.4 / 72;
// Of an attribute's text, shown in a reason.
constexpr qsizetype shownCap = 40;
// A label that is no rectangle is not drawn, but must lie on its paper too.
constexpr double paperSlack = 1;

// The shape of a label element; empty when the element is none.
QString shapeOf(QStringView element)
{
    if (element == u"Label-rectangle")
        return QStringLiteral("rectangle");
    if (element == u"Label-round")
        return QStringLiteral("round");
    if (element == u"Label-ellipse")
        return QStringLiteral("ellipse");
    if (element == u"Label-cd")
        return QStringLiteral("CD");
    return {};
}

QString shown(QStringView text)
{
    return text.size() > shownCap ? text.left(shownCap).toString() + QStringLiteral("...")
                                  : text.toString();
}

// A length attribute: 0 when missing, as when empty.
std::optional<double> lengthOf(const QXmlStreamAttributes &attributes, const QString &name)
{
    if (!attributes.hasAttribute(name))
        return 0.0;
    return TemplateFile::length(attributes.value(name));
}

QString noLength(const QXmlStreamAttributes &attributes, const QString &name)
{
    return QStringLiteral("its %1 \"%2\" is no length").arg(name, shown(attributes.value(name)));
}

// The description is marked for translation in the system's files.
QString descriptionOf(const QXmlStreamAttributes &attributes)
{
    const QStringView marked = attributes.value(QStringLiteral("_description"));
    return (marked.isEmpty() ? attributes.value(QStringLiteral("description")) : marked)
        .toString()
        .simplified();
}

// Brand and part; the older files name them together.
void nameOf(const QXmlStreamAttributes &attributes, TemplateFile::Template &entry)
{
    entry.brand = attributes.value(QStringLiteral("brand")).toString().simplified();
    entry.part = attributes.value(QStringLiteral("part")).toString().simplified();
    // A name "Acme A 12" gives the brand "Acme" and the part "A 12". A single word leaves the part
    // empty, and readTemplate then refuses the template.
    if (entry.brand.isEmpty() && entry.part.isEmpty()) {
        const QString name = attributes.value(QStringLiteral("name")).toString().simplified();
        entry.brand = name.section(u' ', 0, 0);
        entry.part = name.section(u' ', 1);
    }
}

// A count of labels across or down; nothing when it is none.
std::optional<qint64> countOf(const QXmlStreamAttributes &attributes, const QString &name)
{
    bool ok = false;
    const qint64 count = attributes.value(name).toLongLong(&ok);
    // A missing attribute is empty text and so no number: unlike a length, a count cannot be left
    // out.
    return ok && count >= 1 ? std::optional<qint64>(count) : std::nullopt;
}

// The reasons a template is left out, gathered as it is read.
struct Reading
{
    QString reason; // the first one
    qint64 labels = 0;
    int layouts = 0;

    // Does not stop the reading, which goes on to the template's end tag; a later failure leaves
    // the first reason standing.
    void fail(const QString &why)
    {
        if (reason.isEmpty())
            reason = why;
    }
};

// One Layout; its labels are counted in 64 bits, and only the first layouts
// up to the cap are kept.
void readLayout(const QXmlStreamAttributes &attributes, LabelSheet &sheet, Reading &reading)
{
    // Counted before any check, so that checkPlaces can name the full number.
    ++reading.layouts;
    const std::optional<qint64> columns = countOf(attributes, QStringLiteral("nx"));
    const std::optional<qint64> rows = countOf(attributes, QStringLiteral("ny"));
    for (const auto &[count, name] :
         {std::pair(columns, QStringLiteral("nx")), std::pair(rows, QStringLiteral("ny"))}) {
        if (!count) {
            reading.fail(QStringLiteral("its %1 \"%2\" is no count of labels")
                             .arg(name, shown(attributes.value(name))));
            return;
        }
    }
    // Counted in 64 bits, and held at the largest there when even that
    // overflows.
    qint64 labels = 0;
    // With nx and ny both 4000000000 the product passes the 64-bit limit. Once at the maximum the
    // sum stays there, as each further layout adds at least 1 and overflows again.
    if (qMulOverflow(*columns, *rows, &labels) ||
        qAddOverflow(reading.labels, labels, &reading.labels))
        reading.labels = std::numeric_limits<qint64>::max();
    // Past a cap the layout is dropped without a reason, because a reason would keep readTemplate
    // from calling this again and the totals would stop short. checkPlaces gives the reason at the
    // end.
    if (reading.layouts > TemplateFile::mostLayouts || reading.labels > TemplateFile::mostLabels)
        return;
    // Both counts are at least 1 and their product is within mostLabels, so neither is above 10000
    // and the casts to int lose nothing.
    LabelLayout layout{int(*columns), int(*rows), 0, 0, 0, 0};
    const std::pair<double *, QString> lengths[] = {{&layout.left, QStringLiteral("x0")},
                                                    {&layout.top, QStringLiteral("y0")},
                                                    {&layout.pitchX, QStringLiteral("dx")},
                                                    {&layout.pitchY, QStringLiteral("dy")}};
    for (const auto &[value, name] : lengths) {
        const std::optional<double> length = lengthOf(attributes, name);
        if (!length) {
            reading.fail(noLength(attributes, name));
            return;
        }
        *value = *length;
    }
    // A single column or row may leave its pitch out; it reads back as the
    // label's size.
    if (layout.columns == 1 && layout.pitchX == 0)
        layout.pitchX = sheet.width;
    // The label's size is known by now, because readTemplate reads the shape element before it
    // takes a layout.
    if (layout.rows == 1 && layout.pitchY == 0)
        layout.pitchY = sheet.height;
    sheet.layouts += layout;
}

// The label's size from its shape element: a round label or a CD by its
// radius, the others by width and height.
void readShape(const QXmlStreamAttributes &attributes, TemplateFile::Template &entry,
               Reading &reading)
{
    const bool byRadius = entry.shape == u"round" || entry.shape == u"CD";
    const QStringList names = byRadius
                                  ? QStringList{QStringLiteral("radius")}
                                  : QStringList{QStringLiteral("width"), QStringLiteral("height")};
    QList<double> sizes;
    for (const QString &name : names) {
        const std::optional<double> size = lengthOf(attributes, name);
        if (!size) {
            reading.fail(noLength(attributes, name));
            return;
        }
        // A missing attribute comes from lengthOf as 0, so it is refused here and not as a bad
        // length.
        if (!(*size > 0)) {
            reading.fail(QStringLiteral("its labels' %1 is not above 0").arg(name));
            return;
        }
        sizes += *size;
    }
    // A radius of 20 mm makes a label of 40 by 40 mm. The sheet is touched only after each length
    // has passed.
    entry.sheet.width = byRadius ? 2 * sizes.first() : sizes.first();
    entry.sheet.height = byRadius ? 2 * sizes.first() : sizes.last();
}

std::optional<QSizeF> otherPaper(const QXmlStreamAttributes &attributes, Reading &reading)
{
    QList<double> sizes;
    for (const QString &name : {QStringLiteral("width"), QStringLiteral("height")}) {
        const std::optional<double> size = lengthOf(attributes, name);
        if (!size) {
            reading.fail(noLength(attributes, name));
            return std::nullopt;
        }
        if (!(*size > 0) || *size > TemplateFile::largestPaper) {
            reading.fail(QStringLiteral("its paper's %1 is not from 0 to %2 mm")
                             .arg(name)
                             .arg(TemplateFile::largestPaper));
            return std::nullopt;
        }
        sizes += *size;
    }
    return QSizeF(sizes.first(), sizes.last());
}

// Sets the sheet's paper and the name shown for it. "Other" is matched in upper or lower case, the
// ids in papers exactly.
void readPaper(const QXmlStreamAttributes &attributes, const TemplateFile::Papers &papers,
               TemplateFile::Template &entry, Reading &reading)
{
    const QString size = attributes.value(QStringLiteral("size")).toString();
    QSizeF millimetres;
    if (size.compare(u"Other", Qt::CaseInsensitive) == 0) {
        const std::optional<QSizeF> other = otherPaper(attributes, reading);
        if (!other)
            return;
        millimetres = *other;
    } else if (papers.contains(size)) {
        millimetres = papers.value(size).size;
        entry.paperName = papers.value(size).name;
    } else {
        reading.fail(QStringLiteral("its paper \"%1\" is not in paper-sizes.xml").arg(shown(size)));
        return;
    }
    // FuzzyMatch takes a size a fraction of a millimetre off a standard one as that standard, so a
    // rounded A4 still becomes A4.
    entry.sheet.paper =
        QPageSize(millimetres, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    // An "Other" size, or a listed paper without a name, has none yet; the sheet can give one only
    // now that its paper is set.
    if (entry.paperName.isEmpty())
        entry.paperName = entry.sheet.paperName();
}

// The labels lie on the paper, side by side, within the database's rounding.
void checkPlaces(TemplateFile::Template &entry, Reading &reading)
{
    // The caps come first: past them readLayout dropped layouts, so the sheet is incomplete and a
    // check of the places on it would mean nothing.
    if (reading.layouts > TemplateFile::mostLayouts) {
        reading.fail(QStringLiteral("it has %1 layouts, more than %2")
                         .arg(reading.layouts)
                         .arg(TemplateFile::mostLayouts));
    } else if (reading.labels > TemplateFile::mostLabels) {
        reading.fail(QStringLiteral("it has %1%2 labels, more than %3")
                         .arg(reading.labels == std::numeric_limits<qint64>::max()
                                  ? QStringLiteral("over ")
                                  : QString())
                         .arg(reading.labels)
                         .arg(TemplateFile::mostLabels));
    }
    if (!reading.reason.isEmpty())
        return;
    // Layouts are read for rectangles only, so another shape, "unknown" included, just has its
    // size compared with the paper: a label 211 mm wide passes on paper of 210 mm.
    if (entry.shape != u"rectangle") {
        const QSizeF paper = entry.sheet.paperSize();
        if (entry.sheet.width > paper.width() + paperSlack ||
            entry.sheet.height > paper.height() + paperSlack)
            reading.fail(QStringLiteral("its labels are larger than its paper"));
        return;
    }
    if (entry.sheet.layouts.isEmpty()) {
        reading.fail(QStringLiteral("it has no layout of labels"));
        return;
    }
    QString unsound;
    if (!entry.sheet.isSound(unsound, LabelSheet::Rounding::Database))
        reading.fail(unsound);
}

// Reads one Template element, the reader at its start; the reason it is
// left out, empty when it is taken.
QString readTemplate(QXmlStreamReader &reader, const TemplateFile::Papers &papers,
                     TemplateFile::Template &entry)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    Reading reading;
    nameOf(attributes, entry);
    entry.description = descriptionOf(attributes);
    entry.equiv = attributes.value(QStringLiteral("equiv")).toString().simplified();
    if (entry.part.isEmpty())
        reading.fail(QStringLiteral("it has no part"));
    // A template with an equiv points to another part's sheet, so its paper is not looked up, and
    // checkPlaces is passed over below.
    if (entry.equiv.isEmpty())
        readPaper(attributes, papers, entry, reading);
    // Counts the open elements, the Template itself being 1. A Layout in a Label-rectangle takes
    // it to 3, and it is back at 0 on the Template's end tag, from where the caller reads on. An
    // XML error ends the loop too, through atEnd().
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            --depth;
            continue;
        }
        if (!reader.isStartElement())
            continue;
        ++depth;
        const QString shape = shapeOf(reader.name());
        // The first shape element decides. Its size has to be read before the layouts inside it,
        // which fall back on it for a pitch left out.
        if (!shape.isEmpty() && entry.shape.isEmpty()) {
            entry.shape = shape;
            readShape(reader.attributes(), entry, reading);
        } else if (reader.name() == u"Layout" && entry.shape == u"rectangle" &&
                   reading.reason.isEmpty()) {
            readLayout(reader.attributes(), entry.sheet, reading);
        }
    }
    if (!entry.equiv.isEmpty())
        return reading.reason;
    if (entry.shape.isEmpty())
        entry.shape = QStringLiteral("unknown");
    checkPlaces(entry, reading);
    return reading.reason;
}

// Moves the reader past the prolog to the root element; false, with error
// set, when the root is not named root or a document type declaration comes
// first: its entities could make a small file huge.
bool readRoot(QXmlStreamReader &reader, const QString &root, QString &error)
{
    while (!reader.atEnd()) {
        reader.readNext();
        // A document type declaration can stand only before the root element, so looking as far as
        // the root is enough.
        if (reader.tokenType() == QXmlStreamReader::DTD) {
            error = QStringLiteral("holds a document type declaration, which is not read");
            return false;
        }
        if (reader.isStartElement()) {
            if (reader.name() == root)
                return true;
            error = QStringLiteral("is not a file of %1").arg(root);
            return false;
        }
    }
    error = reader.hasError() ? reader.errorString() : QStringLiteral("is empty");
    return false;
}

// The reading loops end alike at the end of the file and at an error, since atEnd() is true for
// both; this tells the two apart.
bool finish(QXmlStreamReader &reader, QString &error)
{
    if (!reader.hasError())
        return true;
    error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
    return false;
}

} // namespace

std::optional<double> TemplateFile::length(QStringView text)
{
    // A signed decimal, an optional exponent and an optional unit, and nothing else: "2.5in" gives
    // 63.5, ".5cm" gives 5 and "1,5mm" nothing. Negative lengths pass, so callers that need a size
    // above 0 check for it themselves.
    static const QRegularExpression shape(QStringLiteral(
        R"(^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*(pt|in|mm|cm|pc)?\s*$)"));
    if (text.trimmed().isEmpty())
        return 0.0;
    const QRegularExpressionMatch match = shape.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    // A missing unit is captured as empty text, which has its own entry. The pattern lets no other
    // unit through, so the lookup finds a factor each time.
    static const QHash<QString, double> perUnit{
        {QString(), millimetresPerPoint}, {QStringLiteral("pt"), millimetresPerPoint},
        {QStringLiteral("in"), 25.4},     {QStringLiteral("mm"), 1},
        {QStringLiteral("cm"), 10},       {QStringLiteral("pc"), 12 * millimetresPerPoint}};
    const double millimetres = match.captured(1).toDouble() * perUnit.value(match.captured(2));
    // "1e308in" matches the pattern, but its millimetres overflow to infinity.
    return std::isfinite(millimetres) ? std::optional<double>(millimetres) : std::nullopt;
}

bool TemplateFile::readPapers(QIODevice &file, Papers &papers, QString &error)
{
    QXmlStreamReader reader(&file);
    if (!readRoot(reader, QStringLiteral("Glabels-paper-sizes"), error))
        return false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"Paper-size")
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        Reading reading;
        const std::optional<QSizeF> size = otherPaper(attributes, reading);
        // An entry with a bad size is skipped and its reason dropped with the Reading; a template
        // that names its id then finds no such paper.
        if (!size)
            continue;
        const QStringView marked = attributes.value(QStringLiteral("_name"));
        const QString name =
            (marked.isEmpty() ? attributes.value(QStringLiteral("name")) : marked).toString();
        // A repeated id replaces the earlier entry. Entries go straight into papers and stay there
        // even if finish reports an error afterwards.
        papers.insert(attributes.value(QStringLiteral("id")).toString(), {name, *size});
    }
    return finish(reader, error);
}

bool TemplateFile::readTemplates(QIODevice &file, const QString &fileName, const Papers &papers,
                                 QList<Template> &templates, QList<LeftOut> &leftOut,
                                 QString &error)
{
    QXmlStreamReader reader(&file);
    if (!readRoot(reader, QStringLiteral("Glabels-templates"), error))
        return false;
    // Gathered apart from the caller's lists, which are added to only once the whole file has been
    // read, so a file broken halfway leaves both unchanged.
    QList<Template> read;
    QList<LeftOut> left;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"Template")
            continue;
        Template entry;
        entry.file = fileName;
        const QString reason = readTemplate(reader, papers, entry);
        if (reason.isEmpty())
            read += entry;
        else
            left += {shown((entry.brand + u' ' + entry.part).trimmed()), fileName, reason};
    }
    if (!finish(reader, error))
        return false;
    templates += read;
    leftOut += left;
    return true;
}
