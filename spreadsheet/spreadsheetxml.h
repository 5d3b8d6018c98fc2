#pragma once

#include "spreadsheet/ziparchive.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <memory>

// One XML entry of a spreadsheet, read token by token as it is inflated.
// A DTD is refused, as no spreadsheet needs one and entity declarations
// are the way XML is made to blow up.
class SpreadsheetXml
{
public:
    SpreadsheetXml(ZipArchive &archive, const QByteArray &entry);

    // Moves to the next token; false at the end of the document or on error.
    bool next();
    QXmlStreamReader &reader() { return m_reader; }

    // Attribute of the current element by its local name, in any namespace.
    QStringView attribute(QStringView name) const;
    bool isStart(QStringView name) const;
    bool isEnd(QStringView name) const;

    // What went wrong, naming the entry; empty when nothing did.
    QByteArray error() const;

private:
    ZipArchive &m_archive;
    QByteArray m_entry;
    std::unique_ptr<QIODevice> m_device;
    QXmlStreamReader m_reader;
};
