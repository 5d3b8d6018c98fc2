#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/readprogress.h"
#include "catalogue/textencoding.h"

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <optional>

class FileFormat;

// Reads a catalogue file row by row: a spreadsheet (.ods, .fods, .xlsx or
// Excel 2003 XML), told by its content, through the spreadsheet reader; or delimited text in
// any encoding rv61-check reads (UTF-8 with or without a byte order mark,
// UTF-16 with one or plainly UTF-16 without, else Windows-1252, as
// TextEncoding tells from the whole text). "-" is standard input; it, and
// a pipe given by name, are copied first into a temporary file.
//
// A file opened may be read more than once, row by row, so that it need not
// be held: the first pass over text tells its encoding.
class CatalogueReader
{
public:
    using RowHandler = std::function<void(const QString &sheet, const CatalogueRow &row)>;

    // Watches open()'s copy and every pass of readRows(): a stop fails them,
    // with error() ReadProgress::stoppedMessage().
    void setProgress(const ReadProgress &progress) { m_progress = progress; }

    // False, with error() set, when the file cannot be opened or copied.
    bool open(const QString &path);
    // Hands every row of the file opened to handle, sheet by sheet (the
    // sheet is empty for text), in order; false, with error() set, when it
    // cannot be read as a catalogue, after the rows read until then.
    bool readRows(const RowHandler &handle);

    // The file opened, as reports name it.
    QString name() const { return m_name; }
    QString error() const { return m_error; }
    // What the file read was told as, not errors: a text of mixed
    // encodings, with its places.
    QStringList warnings() const { return m_warnings; }

    // The file's name in reports: "(standard input)" for "-".
    static QString nameOf(const QString &path);

    // Text of a file that is not a spreadsheet, decoded; false for one that
    // is not text.
    static bool decodeText(const QByteArray &bytes, QString &text, QString &error);

    // A cell merged down over rows: its text in each row it covers, as a
    // title over a work's volumes is each volume's; or only where the file
    // holds it, as a scan of the text finds it.
    enum class Merges { Spread, AsWritten };

    // Hands every row with text of every sheet of the spreadsheet at path
    // (.ods, .fods, .xlsx or Excel 2003 XML) to handle, one at a time, so
    // that no sheet is held whole; the row's cells stop before column
    // columnCap. False, with error set, for a file that is no spreadsheet or
    // is broken, after the rows read until then.
    static bool readSpreadsheet(const QByteArray &path, int columnCap, const RowHandler &handle,
                                QString &error, Merges merges = Merges::Spread,
                                const ReadProgress &progress = {});

    // Copies what can be read only once (standard input, a pipe) into
    // copy, a temporary file only this user may read, left open at its
    // start, so that it can be read twice and a spreadsheet from its end;
    // false, with error set, when it cannot be read or copied, holds more
    // than a catalogue may, or progress stopped it. It reads with read(2),
    // waiting for input no longer than a tenth of a second between the
    // questions whether to stop, so that a signal that interrupts it is seen.
    static bool spool(QFileDevice &from, QTemporaryFile &copy, QString &error,
                      const ReadProgress &progress = {});

private:
    bool readText(QFile &file, const FileFormat &format, const RowHandler &handle);
    bool tellEncoding(QFile &file, const FileFormat &format);
    bool decodeRows(QFile &file, const FileFormat &format, const RowHandler &handle);
    bool readPiece(QFile &file, QByteArray &piece);
    void warnOfMixedEncodings(const QList<qint64> &strayNumbers);
    static QString tooLargeMessage();

    QString m_path; // the file read: the one named, or its copy
    QString m_name; // as reports name it
    std::unique_ptr<QTemporaryFile> m_copy;
    std::optional<TextEncoding> m_encoding; // of 8-bit text, once told
    QString m_error;
    QStringList m_warnings;
    ReadProgress m_progress;
};
