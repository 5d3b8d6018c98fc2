#include "spreadsheet/opendocumentsheets.h"

namespace {

// A cell's text holds at most this many spaces from one <text:s>; more
// cannot help find an ID.
constexpr int spaceCap = 64;
// The most rows and columns any spreadsheet program makes.
constexpr qint64 maxRows = 16 * 1024 * 1024;
constexpr qint64 maxColumns = 16 * 1024;
// What holds a cell's value, of each type.
constexpr QStringView valueAttributes[] = {u"value", u"date-value", u"time-value", u"boolean-value",
                                           u"string-value"};
// Shapes, text boxes and charts; in a flat file a chart holds tables of its own.
const QString drawingNamespace =
    QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");

} // namespace

OpenDocumentSheets::OpenDocumentSheets(SpreadsheetXml &xml, qint64 cellCap, MemoryBudget &budget)
    : m_xml(xml), m_cellCap(cellCap), m_budget(budget)
{}

bool OpenDocumentSheets::read(const SpreadsheetRowHandler &handle)
{
    while (m_error.isEmpty() && m_xml.next()) {
        QXmlStreamReader &xml = m_xml.reader();
        if (xml.isStartElement())
            startElement();
        else if (xml.isEndElement())
            endElement(handle);
        else if (xml.isCharacters() && m_paragraphDepth > 0 && m_skipDepth == 0)
            appendText(xml.text());
    }
    m_budget.giveBack(std::exchange(m_rowBytes, 0));
    if (m_error.isEmpty())
        m_error = m_xml.error();
    return m_error.isEmpty();
}

int OpenDocumentSheets::count(QStringView attribute) const
{
    bool ok = false;
    const int count = m_xml.attribute(attribute).toInt(&ok);
    return ok && count > 0 ? count : 1;
}

void OpenDocumentSheets::startElement()
{
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return;
    }
    const QXmlStreamReader &xml = m_xml.reader();
    const QStringView name = xml.name();
    if (xml.namespaceUri() == drawingNamespace || name == u"annotation") {
        m_skipDepth = 1;
    } else if (name == u"table") {
        m_row.sheet = m_xml.attribute(u"name").toString();
        if (std::exchange(m_sheetNames[m_row.sheet], true))
            m_error = sameSheetNameError(m_row.sheet);
        m_rowsBefore = 0;
        m_merged.clear();
        ++m_tableDepth;
    } else if (m_tableDepth == 0) {
        // A row outside every table belongs to no sheet; counted, it would
        // number the next sheet's rows from 1 again under the same name.
        return;
    } else if (name == u"table-row") {
        m_rowRepeats = count(u"number-rows-repeated");
        m_row.cells.clear();
        m_column = 0;
    } else if (name == u"table-cell" || name == u"covered-table-cell") {
        startCell(name);
    } else if (!m_inCell) {
        return;
    } else if (name == u"p" || name == u"h") {
        if (m_paragraphs++ > 0)
            appendText(u"\n");
        ++m_paragraphDepth;
    } else if (name == u"s") {
        appendText(QString(std::min(count(u"c"), spaceCap), u' '));
    } else if (name == u"tab") {
        appendText(u"\t");
    } else if (name == u"line-break") {
        appendText(u"\n");
    }
}

// A formula saved by a program that does not calculate has no value and no
// paragraph; LibreOffice writes one whose result is the empty string with
// an empty paragraph and no value.
void OpenDocumentSheets::startCell(QStringView name)
{
    m_cellRepeats = count(u"number-columns-repeated");
    m_rowsSpanned = name == u"table-cell" ? count(u"number-rows-spanned") : 1;
    m_formulaWithoutValue =
        m_xml.hasAttribute(u"formula") &&
        std::none_of(std::begin(valueAttributes), std::end(valueAttributes),
                     [this](QStringView value) { return m_xml.hasAttribute(value); });
    m_inCell = true;
    m_paragraphs = 0;
    m_text.clear();
}

void OpenDocumentSheets::endElement(const SpreadsheetRowHandler &handle)
{
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return;
    }
    const QStringView name = m_xml.reader().name();
    if (name == u"table")
        m_tableDepth = std::max(0, m_tableDepth - 1);
    else if (m_tableDepth == 0)
        return;
    else if (name == u"p" || name == u"h")
        m_paragraphDepth = std::max(0, m_paragraphDepth - 1);
    else if (name == u"table-cell" || name == u"covered-table-cell")
        endCell();
    else if (name == u"table-row")
        endRow(handle);
}

void OpenDocumentSheets::appendText(QStringView text)
{
    if (!m_error.isEmpty())
        return;
    if (!m_budget.fits(2 * (m_text.size() + text.size()))) {
        m_error = m_budget.exceededMessage();
        return;
    }
    m_text += text;
}

void OpenDocumentSheets::endCell()
{
    m_inCell = false;
    const bool formula = m_formulaWithoutValue && m_paragraphs == 0;
    if ((!m_text.isEmpty() || formula) && m_error.isEmpty()) {
        // Repeated cells share their text.
        const qint64 bytes = 2 * m_text.size() + qint64(sizeof(SpreadsheetCell)) * m_cellRepeats;
        if (m_column + m_cellRepeats > maxColumns) {
            m_error = "has text beyond the last column a spreadsheet can have";
        } else if (!m_budget.take(bytes)) {
            m_error = m_budget.exceededMessage();
        } else {
            m_rowBytes += bytes;
            for (int repeat = 0; repeat < m_cellRepeats; ++repeat)
                m_row.cells.append({int(m_column) + repeat, m_text, formula, false});
            if (m_rowsSpanned > 1 && !m_text.isEmpty())
                m_merged.start(int(m_column), int(m_column), m_text, m_rowsBefore + 1,
                               m_rowsBefore + m_rowsSpanned);
        }
    }
    m_column = std::min(m_column + m_cellRepeats, maxColumns + 1);
}

void OpenDocumentSheets::endRow(const SpreadsheetRowHandler &handle)
{
    for (int repeat = 0; repeat < m_rowRepeats && m_error.isEmpty(); ++repeat) {
        const qint64 number = m_rowsBefore + repeat + 1;
        const bool merged = m_merged.covers(number);
        // Rows further down repeat this one: empty too, and past every merge.
        if (m_row.cells.isEmpty() && !merged)
            break;
        if (number > maxRows) {
            m_error = "has text beyond the last row a spreadsheet can have";
            break;
        }
        m_row.number = int(number);
        if (!merged) {
            hand(m_row, handle);
            continue;
        }
        SpreadsheetRow row = m_row;
        m_merged.addTo(row);
        hand(row, handle);
    }
    m_budget.giveBack(std::exchange(m_rowBytes, 0));
    m_rowsBefore = std::min(m_rowsBefore + m_rowRepeats, maxRows + 1);
}

void OpenDocumentSheets::hand(const SpreadsheetRow &row, const SpreadsheetRowHandler &handle)
{
    if (!m_cellCap.hand(row, handle))
        m_error = CellCap::exceededMessage();
}
