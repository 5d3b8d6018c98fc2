/*
 * Reads a workbook's parts in the order they depend on each other, then its sheets in the order of
 * the sheet list. Shared strings are kept for the whole read, while merges last for one sheet and
 * cells for one row. Each sheet is passed over up to three times: a byte search for merges, an XML
 * read for them if the search finds any, and the read of its cells. Failures land in m_error,
 * which ends the loops and makes read() return false.
 */
#include "spreadsheet/officeopenxmlsheets.h"

#include <QByteArrayMatcher>

namespace {

const QByteArray workbookEntry = "xl/workbook.xml";
constexpr int maxRows = 16 * 1024 * 1024;
constexpr int maxColumns = 16 * 1024;
// What a merge costs, held in a hash by its first cell.
constexpr qint64 mergeBytes = 32;

// The column of a reference such as "AB12", from 0; -1 when it has none.
int columnOf(QStringView reference)
{
    // Letters are digits from 1 to 26 in base 26: "AB" gives 1 * 26 + 2 = 28, so column 27. The
    // loop stops once the value passes maxColumns, which keeps long runs of letters from
    // overflowing and still leaves a column endCell() refuses.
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

// The row of a reference such as "AB12", from 1; 0 when it has none.
int rowOf(QStringView reference)
{
    qsizetype letters = 0;
    while (letters < reference.size() && reference[letters] >= u'A' && reference[letters] <= u'Z')
        ++letters;
    bool ok = false;
    // Everything after the letters must be a number, so a whole range such as "A1:B3" gives 0 and
    // callers pass one side of it.
    const int row = reference.sliced(letters).toInt(&ok);
    return ok && row > 0 && row <= maxRows ? row : 0;
}

quint64 cellKey(int row, int column)
{
    // The column takes the low 16 bits: row 2, column 3 gives 2 * 65536 + 3 = 131075.
    return quint64(row) << 16 | quint64(column);
}

} // namespace

OfficeOpenXmlSheets::OfficeOpenXmlSheets(ZipArchive &archive, qint64 cellCap, MemoryBudget &budget)
    : m_archive(archive), m_cellCap(cellCap), m_budget(budget)
{}

bool OfficeOpenXmlSheets::read(const SpreadsheetRowHandler &handle)
{
    // The relationships must come before the shared strings, as they name the entry that holds
    // them.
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
    // An error found in the content comes first; the XML reader's own is taken only when there is
    // none.
    if (m_error.isEmpty())
        m_error = xml.error();
    return m_error.isEmpty();
}

bool OfficeOpenXmlSheets::readSheetList()
{
    SpreadsheetXml xml(m_archive, workbookEntry);
    QHash<QString, bool> names;
    while (m_error.isEmpty() && xml.next()) {
        if (!xml.isStart(u"sheet"))
            continue;
        const QString name = xml.attribute(u"name").toString();
        if (std::exchange(names[name], true))
            m_error = sameSheetNameError(name);
        m_sheets.append({name, xml.attribute(u"id").toString()});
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
        // The type is a URI whose beginning differs between the standard's transitional and strict
        // forms, so only its end is compared.
        if (xml.attribute(u"Type").endsWith(u"/sharedStrings"))
            m_sharedStringsTarget = target;
    }
    return finish(xml);
}

// Targets are relative to xl/, or absolute within the archive.
QByteArray OfficeOpenXmlSheets::entryOf(const QString &target) const
{
    // Both "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" become
    // "xl/worksheets/sheet1.xml".
    if (target.startsWith(u'/'))
        return target.mid(1).toUtf8();
    return "xl/" + target.toUtf8();
}

bool OfficeOpenXmlSheets::readSharedStrings()
{
    // A workbook without shared strings is no error; a cell that refers to one then gets empty
    // text.
    if (m_sharedStringsTarget.isEmpty())
        return true;
    SpreadsheetXml xml(m_archive, entryOf(m_sharedStringsTarget));
    int phoneticDepth = 0; // reading aids for East Asian text, not the text itself
    bool inString = false;
    bool inText = false;
    while (m_error.isEmpty() && xml.next()) {
        if (xml.isStart(u"si")) {
            inString = true;
        } else if (xml.isEnd(u"si")) {
            inString = false;
            // An empty string gets its end as well, since cells refer to strings by position and a
            // skipped one would shift all that follow.
            if (!m_budget.take(qint64(sizeof(quint32))))
                m_error = m_budget.exceededMessage();
            else
                m_sharedEnds.append(quint32(m_sharedText.size()));
        } else if (xml.isStart(u"rPh")) {
            ++phoneticDepth;
        } else if (xml.isEnd(u"rPh")) {
            --phoneticDepth;
        } else if (xml.isStart(u"t")) {
            // A string may be split into several formatted runs, each with its own text element;
            // their texts simply follow one another.
            inText = phoneticDepth == 0 && inString;
        } else if (xml.isEnd(u"t")) {
            inText = false;
        } else if (inText && xml.reader().isCharacters()) {
            appendShared(xml.reader().text());
        }
    }
    return finish(xml);
}

bool OfficeOpenXmlSheets::appendShared(QStringView text)
{
    // Taken for good, unlike a row's bytes: the strings are needed until the last sheet is read.
    if (!m_budget.take(2 * text.size())) {
        m_error = m_budget.exceededMessage();
        return false;
    }
    m_sharedText += text;
    return true;
}

QString OfficeOpenXmlSheets::sharedString(qsizetype index) const
{
    if (index < 0 || index >= m_sharedEnds.size())
        return {};
    // For the strings "ab", "" and "c" the ends are 2, 2 and 3, so index 2 starts at 2 and is one
    // character long.
    const qsizetype start = index == 0 ? 0 : m_sharedEnds.at(index - 1);
    return m_sharedText.sliced(start, m_sharedEnds.at(index) - start);
}

// Merges come after the cells, so the sheet is looked through for them
// first; only when its bytes name one is it read for them as XML.
bool OfficeOpenXmlSheets::mayHoldMerges(const QByteArray &entry)
{
    const std::unique_ptr<QIODevice> device = m_archive.entry(entry, ZipArchive::Counting::Alone);
    if (!device)
        return false;
    // This also matches the enclosing mergeCells element or the same word in a text; a false match
    // costs only a further read.
    static const QByteArray name = "mergeCell";
    const QByteArrayMatcher matcher(name);
    QByteArray piece;
    QByteArray tail;
    do {
        piece = tail + device->read(64 * 1024);
        if (matcher.indexIn(piece) >= 0)
            return true;
        // The last eight bytes, one fewer than the name has, go before the next piece, so a name
        // cut in two by the read is still found. A read that adds nothing leaves piece no longer
        // than tail and ends the loop.
        tail = piece.right(name.size() - 1);
    } while (piece.size() > tail.size());
    return false;
}

bool OfficeOpenXmlSheets::readMerges(const QByteArray &entry)
{
    // The keys name only row and column, so merges left from the sheet before would apply to this
    // one.
    m_mergeStarts.clear();
    m_merged.clear();
    if (!mayHoldMerges(entry))
        return true;
    SpreadsheetXml xml(m_archive, entry);
    while (m_error.isEmpty() && xml.next()) {
        if (!xml.isStart(u"mergeCell"))
            continue;
        const QStringView range = xml.attribute(u"ref");
        const qsizetype colon = range.indexOf(u':');
        const int column = columnOf(range);
        // "B2:B5" gives column 1 and rows 2 and 5. Without a colon both rows are 0 and the entry
        // is skipped, as is a merge within one row, which has no rows below to fill.
        const int firstRow = rowOf(range.first(std::max<qsizetype>(colon, 0)));
        const int lastRow = colon < 0 ? 0 : rowOf(range.sliced(colon + 1));
        if (column < 0 || firstRow == 0 || lastRow <= firstRow)
            continue;
        if (!m_budget.take(mergeBytes))
            m_error = m_budget.exceededMessage();
        else
            m_mergeStarts.insert(cellKey(firstRow, column), lastRow);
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
    const QByteArray entry = entryOf(*target);
    // Must be reckoned before readMerges() empties the hash, or the previous sheet's merges would
    // stay charged.
    const qint64 mergesBefore = m_mergeStarts.size() * mergeBytes;
    m_budget.giveBack(mergesBefore);
    if (!readMerges(entry))
        return false;
    SpreadsheetXml xml(m_archive, entry);
    m_row = {sheet.name, 0, {}};
    bool inText = false;
    while (m_error.isEmpty() && xml.next()) {
        if (xml.isStart(u"row")) {
            bool ok = false;
            const int number = xml.attribute(u"r").toInt(&ok);
            // A row without a usable number follows the one before: after row 5 comes 6, and the
            // first is 1.
            m_row.number = ok && number > 0 && number <= maxRows ? number : m_row.number + 1;
            m_row.cells.clear();
            // One before the first column, so that a cell without a reference lands in column 0.
            m_column = -1;
        } else if (xml.isEnd(u"row")) {
            endRow(handle);
        } else if (xml.isStart(u"c")) {
            startCell(xml);
        } else if (xml.isEnd(u"c")) {
            endCell();
        } else if (xml.isStart(u"f")) {
            m_formula = true;
        } else if (xml.isStart(u"v") || xml.isStart(u"t")) {
            inText = true;
        } else if (xml.isEnd(u"v") || xml.isEnd(u"t")) {
            inText = false;
        } else if (inText && xml.reader().isCharacters()) {
            appendText(xml.reader().text());
        }
    }
    // Returns the bytes of a row that an error cut short before endRow().
    m_budget.giveBack(std::exchange(m_rowBytes, 0));
    return finish(xml);
}

void OfficeOpenXmlSheets::startCell(SpreadsheetXml &xml)
{
    const int column = columnOf(xml.attribute(u"r"));
    m_column = column >= 0 ? column : m_column + 1;
    m_cellType = xml.attribute(u"t").toString();
    m_formula = false;
    m_text.clear();
}

void OfficeOpenXmlSheets::appendText(QStringView text)
{
    if (!m_budget.fits(2 * (m_text.size() + text.size())))
        m_error = m_budget.exceededMessage();
    else
        m_text += text;
}

// A formula whose result is the empty string has the type "str"; one saved
// by a program that does not calculate has an empty value, or none.
void OfficeOpenXmlSheets::endCell()
{
    // The text gathered so far is an index into the shared strings; one that is no number or out
    // of range leaves the cell empty.
    if (m_cellType == u"s") {
        bool ok = false;
        const int index = m_text.toInt(&ok);
        m_text = ok ? sharedString(index) : QString();
    }
    const bool formulaWithoutValue = m_formula && m_text.isEmpty() && m_cellType != u"str";
    if (m_text.isEmpty() && !formulaWithoutValue)
        return;
    const qint64 bytes = 2 * m_text.size() + qint64(sizeof(SpreadsheetCell));
    // A row number can pass maxRows only by counting on from the row before, as larger numbers in
    // the file are not taken.
    if (m_column >= maxColumns || m_row.number > maxRows) {
        m_error = "has text beyond the last cell a spreadsheet can have";
    } else if (!m_budget.take(bytes)) {
        m_error = m_budget.exceededMessage();
    } else {
        m_rowBytes += bytes;
        m_row.cells.append({m_column, m_text, formulaWithoutValue, false});
        // The merge is known by its first cell, and its text only now. It starts one column wide,
        // as the text goes in its first column alone.
        const auto merge = m_mergeStarts.constFind(cellKey(m_row.number, m_column));
        if (merge != m_mergeStarts.cend() && !m_text.isEmpty())
            m_merged.start(m_column, m_column, m_text, m_row.number, *merge);
    }
}

void OfficeOpenXmlSheets::endRow(const SpreadsheetRowHandler &handle)
{
    // Merged copies are added before the cap counts the row, so a row without cells of its own is
    // still handed on when a merge covers it.
    if (m_merged.covers(m_row.number))
        m_merged.addTo(m_row);
    m_budget.giveBack(std::exchange(m_rowBytes, 0));
    if (!m_cellCap.hand(m_row, handle))
        m_error = CellCap::exceededMessage();
}
