#pragma once

#include "spreadsheet/memorybudget.h"
#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/spreadsheetprogress.h"
#include "spreadsheet/ziparchive.h"

#include <QByteArray>

// Reads the text of every cell of every sheet, in order, from an
// OpenDocument spreadsheet (.ods, or flat .fods), an Office Open XML
// workbook (.xlsx) or Excel 2003's XML Spreadsheet, told apart by their
// content. Rows are handed over one at a time, so a sheet is never held
// whole; the caps bound what a hostile file can cost. The XML is read with
// QXmlStreamReader, and a document with a DTD is refused.
class SpreadsheetReader
{
public:
    enum class Format { NoSpreadsheet, OpenDocument, OfficeOpenXml, FlatOpenDocument, ExcelXml };

    struct Limits
    {
        qint64 inflatedBytes = 256LL * 1024 * 1024; // the size of a flat file too
        qint64 entries = 10000;
        qint64 cells = 20'000'000; // repeated cells counted one by one
        // Held at once: the shared strings, the cells of the row being read
        // and the merges of a sheet, counted by what each holds. A real
        // catalogue of 700,000 books in an .xlsx needs about a third of it.
        qint64 memory = 192LL * 1024 * 1024;
    };

    SpreadsheetReader() : SpreadsheetReader(Limits{}) {}
    explicit SpreadsheetReader(Limits limits);

    // Opens a file: false, with error() set, when it cannot be read, hits
    // a cap or is stopped; otherwise format() tells whether it is a
    // spreadsheet (a file that is neither a zip nor flat XML, or a broken
    // zip, is none).
    bool open(const QByteArray &path);
    Format format() const { return m_format; }

    // Hands every row with text to handle; false, with error() set, when the
    // file is broken or a cap is hit, after the rows read until then.
    bool read(const SpreadsheetRowHandler &handle);

    QByteArray error() const { return m_error; }
    // The most memory counted against Limits::memory while reading.
    qint64 peakMemory() const { return m_budget.peak(); }
    // Watches the reads of open() and read(): a stop fails them, with
    // error() SpreadsheetProgress::stoppedError.
    void setProgress(const SpreadsheetProgress &progress);

private:
    bool readSheets(const SpreadsheetRowHandler &handle);
    bool isOpenDocument();
    bool isEncrypted();
    bool openFlat(const QByteArray &path);
    bool readFlat(const SpreadsheetRowHandler &handle);

    Limits m_limits;
    ZipArchive m_archive;
    SpreadsheetProgress m_progress; // of a flat file; a zip archive keeps its own
    QByteArray m_path;
    Format m_format = Format::NoSpreadsheet;
    MemoryBudget m_budget;
    QByteArray m_error;
};
