#pragma once

#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/spreadsheetxml.h"

// The sheets of an OpenDocument spreadsheet, from its content.xml: every
// table with its rows, repeated rows and cells counted out, and each cell's
// text as its paragraphs show it, one line each.
class OpenDocumentSheets
{
public:
    OpenDocumentSheets(ZipArchive &archive, qint64 cellCap);

    // False, with error() set, when the document is broken or has more
    // cells with text than the cap.
    bool read(const SpreadsheetRowHandler &handle);
    QByteArray error() const { return m_error; }

private:
    void startElement();
    void endElement(const SpreadsheetRowHandler &handle);
    void endCell();
    void endRow(const SpreadsheetRowHandler &handle);
    int repeats(QStringView attribute) const;

    SpreadsheetXml m_xml;
    qint64 m_cellsLeft;
    QByteArray m_error;

    SpreadsheetRow m_row;
    qint64 m_rowsBefore = 0; // rows of the sheet before the current one
    int m_rowRepeats = 1;
    qint64 m_column = 0; // of the current cell
    int m_cellRepeats = 1;
    bool m_inCell = false;
    int m_paragraphs = 0; // started in the current cell
    int m_paragraphDepth = 0;
    int m_annotationDepth = 0; // a comment on the cell, which is no cell text
    QString m_text;
};
