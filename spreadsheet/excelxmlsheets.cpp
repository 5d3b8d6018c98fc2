/*
 * Turns a stream of XML elements into rows of placed cells, handed on one at a time. Start
 * elements set the position and flags, characters gather in m_text, the end of a cell moves that
 * text into m_row, and the end of a row adds merged text and hands the row on. m_error stops the
 * loop from wherever it is set. The depth counters decide which text counts, and m_nextRow and
 * m_nextColumn carry positions on to elements without an index.
 */
#include "spreadsheet/excelxmlsheets.h"

namespace {

// The most rows and columns Excel makes.
constexpr int excelRows = 1024 * 1024;
constexpr int excelColumns = 16 * 1024;

} // namespace

ExcelXmlSheets::ExcelXmlSheets(SpreadsheetXml &xml, qint64 cellCap, MemoryBudget &budget)
    : m_xml(xml), m_cellCap(cellCap), m_budget(budget)
{}

bool ExcelXmlSheets::read(const SpreadsheetRowHandler &handle)
{
    while (m_error.isEmpty() && m_xml.next()) {
        QXmlStreamReader &xml = m_xml.reader();
        if (xml.isStartElement())
            startElement();
        else if (xml.isEndElement())
            endElement(handle);
        else if (xml.isCharacters() && m_dataDepth > 0 && m_commentDepth == 0)
            appendText(xml.text());
    }
    // An error can stop the loop inside a row, whose bytes endRow() then never returns.
    m_budget.giveBack(std::exchange(m_rowBytes, 0));
    if (m_error.isEmpty())
        m_error = m_xml.error();
    return m_error.isEmpty();
}

// An index or count from 1; otherwise when there is none.
int ExcelXmlSheets::number(QStringView attribute, int otherwise) const
{
    bool ok = false;
    const int value = m_xml.attribute(attribute).toInt(&ok);
    // Zero passes as a value, so callers that need an index from 1 test for index > 0 themselves.
    return ok && value >= 0 ? value : otherwise;
}

void ExcelXmlSheets::startElement()
{
    if (m_commentDepth > 0) {
        ++m_commentDepth;
        return;
    }
    if (m_dataDepth > 0) {
        ++m_dataDepth; // bold, italics and the like within the text
        return;
    }
    const QStringView name = m_xml.reader().name();
    if (name == u"Worksheet") {
        m_row.sheet = m_xml.attribute(u"Name").toString();
        // A name not met before is inserted as false and set to true; the second sheet of that
        // name finds true.
        if (std::exchange(m_sheetNames[m_row.sheet], true))
            m_error = sameSheetNameError(m_row.sheet);
        m_nextRow = 1;
        m_merged.clear();
    } else if (name == u"Row") {
        startRow();
    } else if (name == u"Cell") {
        startCell();
    } else if (!m_inCell) {
        return;
    } else if (name == u"Comment") {
        m_commentDepth = 1;
    } else if (name == u"Data") {
        m_dataDepth = 1;
        m_dataSeen = true;
    }
}

void ExcelXmlSheets::startRow()
{
    const int index = number(u"Index", 0);
    // One past the last row stands for every row beyond it, and endCell() refuses text there. With
    // Index 5 and Span 2, the next row without an index is 8.
    m_row.number = index > 0 ? std::min(index, excelRows + 1) : m_nextRow;
    // Rows spanned after it share its formatting, and hold no cells.
    m_nextRow = std::min(m_row.number + 1 + number(u"Span", 0), excelRows + 1);
    m_row.cells.clear();
    m_nextColumn = 0;
}

void ExcelXmlSheets::startCell()
{
    const int index = number(u"Index", 0);
    // Indexes count from 1 and columns from 0. The value excelColumns is one past the last column
    // and is likewise refused in endCell().
    m_column = index > 0 ? std::min(index - 1, excelColumns) : m_nextColumn;
    // A cell without an index passes over the cells a merge above covers.
    while (index <= 0 && m_column < excelColumns && m_merged.hides(m_row.number, m_column))
        ++m_column;
    m_mergeAcross = std::min(number(u"MergeAcross", 0), excelColumns);
    // With Index 3 and MergeAcross 2 the cell is in column 2 and the next one without an index in
    // column 5.
    m_nextColumn = std::min(m_column + 1 + m_mergeAcross, excelColumns);
    m_mergeDown = std::min(number(u"MergeDown", 0), excelRows);
    m_formula = m_xml.hasAttribute(u"Formula");
    m_dataSeen = false;
    m_inCell = true;
    m_text.clear();
}

void ExcelXmlSheets::endElement(const SpreadsheetRowHandler &handle)
{
    if (m_commentDepth > 0) {
        --m_commentDepth;
        return;
    }
    if (m_dataDepth > 0) {
        --m_dataDepth;
        return;
    }
    const QStringView name = m_xml.reader().name();
    if (name == u"Cell")
        endCell();
    else if (name == u"Row")
        endRow(handle);
}

void ExcelXmlSheets::appendText(QStringView text)
{
    // This only asks whether the text would fit, at two bytes a character; endCell() does the
    // taking, once the length is final.
    if (!m_budget.fits(2 * (m_text.size() + text.size())))
        m_error = m_budget.exceededMessage();
    else
        m_text += text;
}

void ExcelXmlSheets::endCell()
{
    m_inCell = false;
    // A formula whose result is the empty string has its Data, empty.
    const bool formulaWithoutValue = m_formula && !m_dataSeen;
    if (m_text.isEmpty() && !formulaWithoutValue)
        return;
    const qint64 bytes = 2 * m_text.size() + qint64(sizeof(SpreadsheetCell));
    if (m_column >= excelColumns || m_row.number > excelRows) {
        m_error = "has text beyond the last cell a spreadsheet can have";
    } else if (!m_budget.take(bytes)) {
        m_error = m_budget.exceededMessage();
    } else {
        // Counted before the order check, so that the bytes of a cell dropped there are still
        // given back with the row.
        m_rowBytes += bytes;
        // Cells come left to right, or the file is broken: keep the order.
        if (!m_row.cells.isEmpty() && m_row.cells.last().column >= m_column)
            return;
        m_row.cells.append({m_column, m_text, formulaWithoutValue, false});
        if (m_mergeDown > 0 && !m_text.isEmpty())
            m_merged.start(m_column, m_column + m_mergeAcross, m_text, m_row.number,
                           m_row.number + m_mergeDown);
    }
}

void ExcelXmlSheets::endRow(const SpreadsheetRowHandler &handle)
{
    // The copies go in before the cap counts the row, so they count as cells, and a row with none
    // of its own can still be handed on.
    if (m_merged.covers(m_row.number))
        m_merged.addTo(m_row);
    m_budget.giveBack(std::exchange(m_rowBytes, 0));
    if (m_row.cells.isEmpty() || !m_error.isEmpty())
        return;
    if (!m_cellCap.hand(m_row, handle))
        m_error = CellCap::exceededMessage();
}
