#pragma once

#include "tests/support/zipwriter.h"

#include <QByteArray>
#include <QList>

// Spreadsheets made by the tests themselves: an OpenDocument spreadsheet of
// the tables given, an Office Open XML workbook of one sheet, written as zip
// archives by libzip.
namespace SpreadsheetFiles {

using Entries = ZipEntries;

inline const QByteArray odsMimetype = "application/vnd.oasis.opendocument.spreadsheet";
inline const QByteArray odsNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")";

inline QByteArray odsContent(const QByteArray &tables)
{
    return "<?xml version=\"1.0\"?><office:document-content " + odsNamespaces +
           "><office:body><office:spreadsheet>" + tables +
           "</office:spreadsheet></office:body></office:document-content>";
}

inline Entries ods(const QByteArray &tables)
{
    return {{"mimetype", odsMimetype}, {"content.xml", odsContent(tables)}};
}

inline const QByteArray xlsxMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const QByteArray xlsxRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook of one sheet, "Books", whose sheetData is given; the
// workbook's relationships are the sheet's and moreRelationships.
inline Entries xlsxWorkbook(const QByteArray &sheetData, const QByteArray &moreRelationships = {})
{
    return {
        {"xl/workbook.xml", "<workbook xmlns=\"" + xlsxMain + "\" xmlns:r=\"" + xlsxRelationships +
                                "\"><sheets><sheet name=\"Books\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             xlsxRelationships + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
             moreRelationships + "</Relationships>"},
        {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + xlsxMain + "\"><sheetData>" +
                                         sheetData + "</sheetData></worksheet>"},
    };
}

// The same workbook naming shared strings, which it holds when they are
// given.
inline Entries xlsx(const QByteArray &sheetData, const QByteArray &sharedStrings = {})
{
    Entries entries =
        xlsxWorkbook(sheetData, "<Relationship Id=\"rId2\" Type=\"" + xlsxRelationships +
                                    "/sharedStrings\" Target=\"sharedStrings.xml\"/>");
    if (!sharedStrings.isEmpty())
        entries.append({"xl/sharedStrings.xml",
                        "<sst xmlns=\"" + xlsxMain + "\">" + sharedStrings + "</sst>"});
    return entries;
}

} // namespace SpreadsheetFiles
