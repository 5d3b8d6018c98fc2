#include "spreadsheet/spreadsheetxml.h"

SpreadsheetXml::SpreadsheetXml(ZipArchive &archive, const QByteArray &entry)
    : m_archive(archive), m_entry(entry), m_device(archive.entry(entry))
{
    if (m_device)
        m_reader.setDevice(m_device.get());
}

bool SpreadsheetXml::next()
{
    if (!m_device || m_reader.atEnd())
        return false;
    if (m_reader.readNext() == QXmlStreamReader::DTD)
        m_reader.raiseError(QStringLiteral("a DTD, which is refused"));
    return !m_reader.hasError() && m_reader.tokenType() != QXmlStreamReader::EndDocument;
}

QStringView SpreadsheetXml::attribute(QStringView name) const
{
    for (const QXmlStreamAttribute &attribute : m_reader.attributes()) {
        if (attribute.name() == name)
            return attribute.value();
    }
    return {};
}

bool SpreadsheetXml::isStart(QStringView name) const
{
    return m_reader.isStartElement() && m_reader.name() == name;
}

bool SpreadsheetXml::isEnd(QStringView name) const
{
    return m_reader.isEndElement() && m_reader.name() == name;
}

QByteArray SpreadsheetXml::error() const
{
    if (!m_device)
        return m_archive.error();
    if (m_archive.inflatedCapHit())
        return "inflates to more than " + QByteArray::number(m_archive.inflatedCap()) +
               " bytes (at " + m_entry + "), the cap for a spreadsheet: a zip bomb?";
    if (!m_reader.hasError())
        return {};
    if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError &&
        !m_archive.error().isEmpty())
        return m_archive.error();
    return m_entry + ": broken XML at line " + QByteArray::number(m_reader.lineNumber()) + ": " +
           m_reader.errorString().toUtf8();
}
