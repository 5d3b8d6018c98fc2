#include "labels/templatefile.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

constexpr double millimetresPerPoint = 25.4 / 72;

// More labels than this in a row or column are a broken file, and would
// overflow the count of labels.
constexpr int mostLabelsAcross = 1000;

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

// A length attribute; nothing when it is missing or no length.
std::optional<double> lengthOf(const QXmlStreamAttributes &attributes, const QString &name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    return TemplateFile::length(attributes.value(name));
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
    if (entry.brand.isEmpty() && entry.part.isEmpty()) {
        const QString name = attributes.value(QStringLiteral("name")).toString().simplified();
        entry.brand = name.section(u' ', 0, 0);
        entry.part = name.section(u' ', 1);
    }
}

bool readLayout(const QXmlStreamAttributes &attributes, LabelSheet &sheet)
{
    bool columnsOk = false;
    bool rowsOk = false;
    LabelLayout layout;
    layout.columns = attributes.value(QStringLiteral("nx")).toInt(&columnsOk);
    layout.rows = attributes.value(QStringLiteral("ny")).toInt(&rowsOk);
    const std::optional<double> left = lengthOf(attributes, QStringLiteral("x0"));
    const std::optional<double> top = lengthOf(attributes, QStringLiteral("y0"));
    // A single column or row may leave its pitch out.
    const std::optional<double> pitchX = attributes.hasAttribute(QStringLiteral("dx"))
                                             ? lengthOf(attributes, QStringLiteral("dx"))
                                             : sheet.width;
    const std::optional<double> pitchY = attributes.hasAttribute(QStringLiteral("dy"))
                                             ? lengthOf(attributes, QStringLiteral("dy"))
                                             : sheet.height;
    if (!columnsOk || !rowsOk || !left || !top || !pitchX || !pitchY ||
        layout.columns > mostLabelsAcross || layout.rows > mostLabelsAcross)
        return false;
    layout.left = *left;
    layout.top = *top;
    layout.pitchX = *pitchX;
    layout.pitchY = *pitchY;
    sheet.layouts += layout;
    return true;
}

// The label's size from its shape element: a round label or a CD by its
// radius, the others by width and height.
bool readShape(const QXmlStreamAttributes &attributes, TemplateFile::Template &entry)
{
    const std::optional<double> radius = lengthOf(attributes, QStringLiteral("radius"));
    const std::optional<double> width = lengthOf(attributes, QStringLiteral("width"));
    const std::optional<double> height = lengthOf(attributes, QStringLiteral("height"));
    if (width && height) {
        entry.sheet.width = *width;
        entry.sheet.height = *height;
        return true;
    }
    if (radius && entry.shape != u"rectangle") {
        entry.sheet.width = entry.sheet.height = 2 * *radius;
        return true;
    }
    return false;
}

bool readPaper(const QXmlStreamAttributes &attributes, const TemplateFile::Papers &papers,
               TemplateFile::Template &entry)
{
    const QString size = attributes.value(QStringLiteral("size")).toString();
    QSizeF millimetres;
    if (size.compare(u"Other", Qt::CaseInsensitive) == 0) {
        const std::optional<double> width = lengthOf(attributes, QStringLiteral("width"));
        const std::optional<double> height = lengthOf(attributes, QStringLiteral("height"));
        if (!width || !height)
            return false;
        millimetres = QSizeF(*width, *height);
    } else if (papers.contains(size)) {
        millimetres = papers.value(size).size;
        entry.paperName = papers.value(size).name;
    } else {
        return false;
    }
    entry.sheet.paper =
        QPageSize(millimetres, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    if (entry.paperName.isEmpty())
        entry.paperName = entry.sheet.paperName();
    return true;
}

// Reads one Template element, the reader at its start; false when it is
// to be left out.
bool readTemplate(QXmlStreamReader &reader, const TemplateFile::Papers &papers,
                  TemplateFile::Template &entry)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    nameOf(attributes, entry);
    entry.description = descriptionOf(attributes);
    entry.equiv = attributes.value(QStringLiteral("equiv")).toString().simplified();
    bool sound =
        !entry.part.isEmpty() && (!entry.equiv.isEmpty() || readPaper(attributes, papers, entry));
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
        if (!shape.isEmpty() && entry.shape.isEmpty()) {
            entry.shape = shape;
            sound = readShape(reader.attributes(), entry) && sound;
        } else if (reader.name() == u"Layout" && entry.shape == u"rectangle") {
            sound = readLayout(reader.attributes(), entry.sheet) && sound;
        }
    }
    if (!entry.equiv.isEmpty())
        return sound;
    if (entry.shape.isEmpty())
        entry.shape = QStringLiteral("unknown");
    return sound && (entry.shape != u"rectangle" || !entry.sheet.layouts.isEmpty());
}

// Moves the reader past the prolog to the root element; false, with error
// set, when the root is not named root or a document type declaration comes
// first: its entities could make a small file huge.
bool readRoot(QXmlStreamReader &reader, const QString &root, QString &error)
{
    while (!reader.atEnd()) {
        reader.readNext();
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
    static const QRegularExpression shape(QStringLiteral(
        R"(^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*(pt|in|mm|cm|pc)?\s*$)"));
    const QRegularExpressionMatch match = shape.match(text.toString());
    if (!match.hasMatch())
        return std::nullopt;
    static const QHash<QString, double> perUnit{
        {QString(), millimetresPerPoint}, {QStringLiteral("pt"), millimetresPerPoint},
        {QStringLiteral("in"), 25.4},     {QStringLiteral("mm"), 1},
        {QStringLiteral("cm"), 10},       {QStringLiteral("pc"), 12 * millimetresPerPoint}};
    return match.captured(1).toDouble() * perUnit.value(match.captured(2));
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
        const std::optional<double> width = lengthOf(attributes, QStringLiteral("width"));
        const std::optional<double> height = lengthOf(attributes, QStringLiteral("height"));
        if (!width || !height)
            continue;
        const QStringView marked = attributes.value(QStringLiteral("_name"));
        const QString name =
            (marked.isEmpty() ? attributes.value(QStringLiteral("name")) : marked).toString();
        papers.insert(attributes.value(QStringLiteral("id")).toString(),
                      {name, QSizeF(*width, *height)});
    }
    return finish(reader, error);
}

bool TemplateFile::readTemplates(QIODevice &file, const Papers &papers, QList<Template> &templates,
                                 QStringList &skipped, QString &error)
{
    QXmlStreamReader reader(&file);
    if (!readRoot(reader, QStringLiteral("Glabels-templates"), error))
        return false;
    QList<Template> read;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"Template")
            continue;
        Template entry;
        if (readTemplate(reader, papers, entry))
            read += entry;
        else
            skipped += (entry.brand + u' ' + entry.part).trimmed();
    }
    if (!finish(reader, error))
        return false;
    templates += read;
    return true;
}
