#include "spreadsheet/opendocumentsheets.h"

namespace {

// A cell's text holds at most this many spaces from one <text:s>; more
// cannot help find an ID and would let a tiny file fill the memory.
constexpr int spaceCap = 64;
// The most rows and columns any spreadsheet program makes.
constexpr qint64 maxRows = 16 * 1024 * 1024;
constexpr qint64 maxColumns = 16 * 1024;
const char *const cellCapError = "has more cells with text than the cap for a spreadsheet";

} // namespace

OpenDocumentSheets::OpenDocumentSheets(ZipArchive &archive, qint64 cellCap)
    : m_xml(archive, "content.xml"), m_cellsLeft(cellCap)
{}

bool OpenDocumentSheets::read(const SpreadsheetRowHandler &handle)
{
    while (m_error.isEmpty() && m_xml.next()) {
        QXmlStreamReader &xml = m_xml.reader();
        if (xml.isStartElement())
            startElement();
        else if (xml.isEndElement())
            endElement(handle);
        else if (xml.isCharacters() && m_paragraphDepth > 0 && m_annotationDepth == 0)
            m_text += xml.text();
    }
    if (m_error.isEmpty())
        m_error = m_xml.error();
    return m_error.isEmpty();
}

int OpenDocumentSheets::repeats(QStringView attribute) const
{
    bool ok = false;
    const int count = m_xml.attribute(attribute).toInt(&ok);
    return ok && count > 0 ? count : 1;
}

void OpenDocumentSheets::startElement()
{
    if (m_annotationDepth > 0) {
        ++m_annotationDepth;
        return;
    }
    const QStringView name = m_xml.reader().name();
    if (name == u"table") {
        m_row.sheet = m_xml.attribute(u"name").toString();
        m_rowsBefore = 0;
    } else if (name == u"table-row") {
        m_rowRepeats = repeats(u"number-rows-repeated");
        m_row.cells.clear();
        m_column = 0;
    } else if (name == u"table-cell" || name == u"covered-table-cell") {
        m_cellRepeats = repeats(u"number-columns-repeated");
        m_inCell = true;
        m_paragraphs = 0;
        m_text.clear();
    } else if (!m_inCell) {
        return;
    } else if (name == u"annotation") {
        m_annotationDepth = 1;
    } else if (name == u"p" || name == u"h") {
        if (m_paragraphs++ > 0)
            m_text += u'\n';
        ++m_paragraphDepth;
    } else if (name == u"s") {
        m_text += QString(std::min(repeats(u"c"), spaceCap), u' ');
    } else if (name == u"tab") {
        m_text += u'\t';
    } else if (name == u"line-break") {
        m_text += u'\n';
    }
}

void OpenDocumentSheets::endElement(const SpreadsheetRowHandler &handle)
{
    if (m_annotationDepth > 0) {
        --m_annotationDepth;
        return;
    }
    const QStringView name = m_xml.reader().name();
    if (name == u"p" || name == u"h")
        m_paragraphDepth = std::max(0, m_paragraphDepth - 1);
    else if (name == u"table-cell" || name == u"covered-table-cell")
        endCell();
    else if (name == u"table-row")
        endRow(handle);
}

void OpenDocumentSheets::endCell()
{
    m_inCell = false;
    if (!m_text.isEmpty() && m_error.isEmpty()) {
        if (m_column + m_cellRepeats > maxColumns) {
            m_error = "has text beyond the last column a spreadsheet can have";
        } else if (m_cellRepeats > m_cellsLeft) {
            m_error = cellCapError;
        } else {
            m_cellsLeft -= m_cellRepeats;
            for (int repeat = 0; repeat < m_cellRepeats; ++repeat)
                m_row.cells.append({int(m_column) + repeat, m_text});
        }
    }
    m_column = std::min(m_column + m_cellRepeats, maxColumns + 1);
}

void OpenDocumentSheets::endRow(const SpreadsheetRowHandler &handle)
{
    if (!m_row.cells.isEmpty() && m_error.isEmpty()) {
        if (m_rowsBefore + m_rowRepeats > maxRows) {
            m_error = "has text beyond the last row a spreadsheet can have";
            return;
        }
        for (int repeat = 0; repeat < m_rowRepeats; ++repeat) {
            // The first time was counted cell by cell.
            if (repeat > 0 && (m_cellsLeft -= m_row.cells.size()) < 0) {
                m_error = cellCapError;
                return;
            }
            m_row.number = int(m_rowsBefore) + repeat + 1;
            handle(m_row);
        }
    }
    m_rowsBefore = std::min(m_rowsBefore + m_rowRepeats, maxRows + 1);
}
