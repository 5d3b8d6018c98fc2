#pragma once

#include "spreadsheet/spreadsheet.h"
#include "spreadsheet/spreadsheetprogress.h"
#include "spreadsheet/ziparchive.h"

#include <QByteArray>

// Reads the text of every cell of every sheet, in order, from an
// OpenDocument spreadsheet (.ods) or an Office Open XML workbook (.xlsx),
// told apart by their content. Rows are handed over one at a time, so a
// sheet is never held whole; the caps bound what a hostile file can cost.
// The XML is read with QXmlStreamReader, and a document with a DTD is
// refused.
class SpreadsheetReader
{
public:
    enum class Format { NoSpreadsheet, OpenDocument, OfficeOpenXml };

    struct Limits
    {
        qint64 inflatedBytes = 256LL * 1024 * 1024;
        qint64 entries = 10000;
        qint64 cells = 20'000'000; // repeated cells counted one by one
    };

    SpreadsheetReader() : SpreadsheetReader(Limits{}) {}
    explicit SpreadsheetReader(Limits limits);

    // Opens a file: false, with error() set, when it cannot be read, hits
    // a cap or is stopped; otherwise format() tells whether it is a spreadsheet (a file
    // that is no zip, or a broken one, is none).
    bool open(const QByteArray &path);
    Format format() const { return m_format; }

    // Hands every row with text to handle; false, with error() set, when the
    // file is broken or a cap is hit, after the rows read until then.
    bool read(const SpreadsheetRowHandler &handle);

    QByteArray error() const { return m_error; }
    // Watches the reads of open() and read(): a stop fails them, with
    // error() SpreadsheetProgress::stoppedError.
    void setProgress(const SpreadsheetProgress &progress) { m_archive.setProgress(progress); }

private:
    bool readSheets(const SpreadsheetRowHandler &handle);
    bool isOpenDocument();
    bool isEncrypted();

    Limits m_limits;
    ZipArchive m_archive;
    Format m_format = Format::NoSpreadsheet;
    QByteArray m_error;
};
