#pragma once

#include <QByteArrayView>
#include <QString>

// What a file given to --scan holds, told from its first bytes (up to
// headSize of them) rather than from its name.
class FileFormat
{
public:
    enum Kind {
        Utf8,    // UTF-8, with or without a byte order mark, or 8-bit text
        Utf16LE, // with a byte order mark, or NULs in every other byte
        Utf16BE,
        Zip,            // an OpenDocument or Office Open XML spreadsheet, or another zip
        XmlSpreadsheet, // flat XML: an OpenDocument .fods or Excel 2003's XML Spreadsheet
        Ole2,           // an old .xls, or an encrypted .xlsx
        NotText,        // a PDF, or binary
    };

    static constexpr qsizetype headSize = 4096;

    static FileFormat of(QByteArrayView head);

    // What the user is told of a file that is neither text nor a spreadsheet.
    static QString notTextMessage();

    Kind kind() const { return m_kind; }
    // Bytes of a byte order mark at the start, to be skipped.
    qsizetype bomLength() const { return m_bomLength; }

private:
    FileFormat(Kind kind, qsizetype bomLength) : m_kind(kind), m_bomLength(bomLength) {}
    static FileFormat ofTextWithoutBom(QByteArrayView head);
    static bool isXmlSpreadsheet(QByteArrayView head);
    static QByteArrayView rootElement(QByteArrayView head);

    Kind m_kind;
    qsizetype m_bomLength;
};
