#include "spreadsheet/officeopenxmlsheets.h"

namespace {

const QByteArray workbookEntry = "xl/workbook.xml";
constexpr int maxRows = 16 * 1024 * 1024;
constexpr int maxColumns = 16 * 1024;

// The column of a reference such as "AB12", from 0; -1 when it has none.
int columnOf(QStringView reference)
{
    int column = 0;
    qsizetype letters = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z' || column > maxColumns)
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        ++letters;
    }
    return letters == 0 ? -1 : column - 1;
}

} // namespace

OfficeOpenXmlSheets::OfficeOpenXmlSheets(ZipArchive &archive, qint64 cellCap)
    : m_archive(archive), m_cellsLeft(cellCap)
{}

bool OfficeOpenXmlSheets::read(const SpreadsheetRowHandler &handle)
{
    if (!readSheetList() || !readRelationships() || !readSharedStrings())
        return false;
    for (const Sheet &sheet : std::as_const(m_sheets)) {
        if (!readSheet(sheet, handle))
            return false;
    }
    return true;
}

bool OfficeOpenXmlSheets::finish(SpreadsheetXml &xml)
{
    if (m_error.isEmpty())
        m_error = xml.error();
    return m_error.isEmpty();
}

bool OfficeOpenXmlSheets::readSheetList()
{
    SpreadsheetXml xml(m_archive, workbookEntry);
    while (xml.next()) {
        if (xml.isStart(u"sheet"))
            m_sheets.append({xml.attribute(u"name").toString(), xml.attribute(u"id").toString()});
    }
    return finish(xml);
}

bool OfficeOpenXmlSheets::readRelationships()
{
    SpreadsheetXml xml(m_archive, "xl/_rels/workbook.xml.rels");
    while (xml.next()) {
        if (!xml.isStart(u"Relationship"))
            continue;
        const QString target = xml.attribute(u"Target").toString();
        m_targets.insert(xml.attribute(u"Id").toString(), target);
        if (xml.attribute(u"Type").endsWith(u"/sharedStrings"))
            m_sharedStringsTarget = target;
    }
    return finish(xml);
}

// Targets are relative to xl/, or absolute within the archive.
QByteArray OfficeOpenXmlSheets::entryOf(const QString &target) const
{
    if (target.startsWith(u'/'))
        return target.mid(1).toUtf8();
    return "xl/" + target.toUtf8();
}

bool OfficeOpenXmlSheets::readSharedStrings()
{
    if (m_sharedStringsTarget.isEmpty())
        return true;
    SpreadsheetXml xml(m_archive, entryOf(m_sharedStringsTarget));
    int phoneticDepth = 0; // reading aids for East Asian text, not the text itself
    bool inText = false;
    while (xml.next()) {
        if (xml.isStart(u"si"))
            m_sharedStrings.append(QString());
        else if (xml.isStart(u"rPh"))
            ++phoneticDepth;
        else if (xml.isEnd(u"rPh"))
            --phoneticDepth;
        else if (xml.isStart(u"t"))
            inText = phoneticDepth == 0 && !m_sharedStrings.isEmpty();
        else if (xml.isEnd(u"t"))
            inText = false;
        else if (inText && xml.reader().isCharacters())
            m_sharedStrings.last() += xml.reader().text();
    }
    return finish(xml);
}

bool OfficeOpenXmlSheets::readSheet(const Sheet &sheet, const SpreadsheetRowHandler &handle)
{
    const auto target = m_targets.constFind(sheet.relationship);
    if (target == m_targets.cend()) {
        m_error = "names a sheet \"" + sheet.name.toUtf8() + "\" that it does not hold";
        return false;
    }
    SpreadsheetXml xml(m_archive, entryOf(*target));
    m_row = {sheet.name, 0, {}};
    bool inText = false;
    while (m_error.isEmpty() && xml.next()) {
        if (xml.isStart(u"row")) {
            bool ok = false;
            const int number = xml.attribute(u"r").toInt(&ok);
            m_row.number = ok && number > 0 && number <= maxRows ? number : m_row.number + 1;
            m_row.cells.clear();
            m_column = -1;
        } else if (xml.isEnd(u"row")) {
            if (!m_row.cells.isEmpty())
                handle(m_row);
        } else if (xml.isStart(u"c")) {
            startCell(xml);
        } else if (xml.isEnd(u"c")) {
            endCell();
        } else if (xml.isStart(u"v") || xml.isStart(u"t")) {
            inText = true;
        } else if (xml.isEnd(u"v") || xml.isEnd(u"t")) {
            inText = false;
        } else if (inText && xml.reader().isCharacters()) {
            m_text += xml.reader().text();
        }
    }
    return finish(xml);
}

void OfficeOpenXmlSheets::startCell(SpreadsheetXml &xml)
{
    const int column = columnOf(xml.attribute(u"r"));
    m_column = column >= 0 ? column : m_column + 1;
    m_cellType = xml.attribute(u"t").toString();
    m_text.clear();
}

void OfficeOpenXmlSheets::endCell()
{
    if (m_cellType == u"s") {
        bool ok = false;
        const int index = m_text.toInt(&ok);
        m_text = ok && index >= 0 ? m_sharedStrings.value(index) : QString();
    }
    if (m_text.isEmpty())
        return;
    if (m_column >= maxColumns || m_row.number > maxRows) {
        m_error = "has text beyond the last cell a spreadsheet can have";
    } else if (--m_cellsLeft < 0) {
        m_error = "has more cells with text than the cap for a spreadsheet";
    } else {
        m_row.cells.append({m_column, m_text});
    }
}
