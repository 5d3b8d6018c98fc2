/*
 * Steps an XML stream reader through a zip entry or a flat file and turns the ways it can fail
 * into one message. Callers loop on next() and look at the current token with isStart(), isEnd()
 * and attribute(); once next() gives false, error() tells a plain end from a failure. The cause
 * may lie in the archive or the file below the parser, so error() looks there before it blames the
 * XML.
 */
#include "spreadsheet/spreadsheetxml.h"

#include <QFileDevice>

SpreadsheetXml::SpreadsheetXml(ZipArchive &archive, const QByteArray &entry)
    : m_archive(&archive), m_entry(entry), m_device(archive.entry(entry))
{
    if (m_device)
        m_reader.setDevice(m_device.get());
}

SpreadsheetXml::SpreadsheetXml(std::unique_ptr<QIODevice> file) : m_device(std::move(file))
{
    m_reader.setDevice(m_device.get());
}

bool SpreadsheetXml::next()
{
    if (!m_device || m_reader.atEnd())
        return false;
    switch (m_reader.readNext()) {
    case QXmlStreamReader::DTD:
        // A raised error leaves the reader at its end, so this call and each later one return
        // false.
        m_reader.raiseError(QStringLiteral("a DTD, which is refused"));
        break;
    case QXmlStreamReader::StartElement:
        // With the cap at 256, the 256th open element still passes and the 257th ends the read.
        if (++m_depth > depthCap) {
            m_tooDeep = true;
            m_reader.raiseError(QStringLiteral("nested too deep"));
        }
        break;
    case QXmlStreamReader::EndElement:
        // At an end tag the depth already leaves out the element just closed, so it is one less
        // than at the matching start tag.
        --m_depth;
        break;
    default:
        break;
    }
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

bool SpreadsheetXml::hasAttribute(QStringView name) const
{
    for (const QXmlStreamAttribute &attribute : m_reader.attributes()) {
        if (attribute.name() == name)
            return true;
    }
    return false;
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
        return m_archive->error();
    const QByteArray line = "line " + QByteArray::number(m_reader.lineNumber());
    // A flat file is named by the one who reports the error.
    const QByteArray entry = m_archive ? m_entry + ": " : QByteArray();
    // Asked before the XML error, as an entry cut off at the cap reaches the parser merely as a
    // document that ends early.
    if (m_archive && m_archive->inflatedCapHit())
        return "inflates to more than " + QByteArray::number(m_archive->inflatedCap()) +
               " bytes (at " + m_entry + "), the cap for a spreadsheet: a zip bomb?";
    if (m_tooDeep)
        return entry + "XML elements nested more than " + QByteArray::number(depthCap) +
               " deep at " + line + ", the cap for a spreadsheet";
    if (!m_reader.hasError())
        return {};
    // An entry or file that cannot be read ends early; its XML is not the fault.
    if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
        if (m_archive && !m_archive->error().isEmpty())
            return m_archive->error();
        const auto *file = qobject_cast<const QFileDevice *>(m_device.get());
        if (file && file->error() != QFileDevice::NoError)
            return file->errorString().toUtf8();
    }
    return entry + "broken XML at " + line + ": " + m_reader.errorString().toUtf8();
}
