#pragma once

#include "spreadsheet/ziparchive.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <memory>

// One XML document of a spreadsheet, read token by token: an entry of a zip
// archive as it is inflated, or a flat XML file. A DTD is refused, as no
// spreadsheet needs one and entity declarations are the way XML is made to
// blow up; so is nesting deeper than depthCap, as the reader keeps every
// open element.
class SpreadsheetXml
{
public:
    static constexpr int depthCap = 256;

    SpreadsheetXml(ZipArchive &archive, const QByteArray &entry);
    // A flat XML file, opened; its messages leave naming it to the caller.
    explicit SpreadsheetXml(std::unique_ptr<QIODevice> file);

    // Moves to the next token; false at the end of the document or on error.
    bool next();
    QXmlStreamReader &reader() { return m_reader; }

    // Attribute of the current element by its local name, in any namespace.
    QStringView attribute(QStringView name) const;
    bool hasAttribute(QStringView name) const;
    bool isStart(QStringView name) const;
    bool isEnd(QStringView name) const;
    // Elements open around the current token, the document's root included.
    int depth() const { return m_depth; }

    // What went wrong, naming the entry; empty when nothing did.
    QByteArray error() const;

private:
    ZipArchive *m_archive = nullptr; // none for a flat file
    QByteArray m_entry;              // empty for a flat file
    std::unique_ptr<QIODevice> m_device;
    QXmlStreamReader m_reader;
    int m_depth = 0;
    bool m_tooDeep = false;
};
