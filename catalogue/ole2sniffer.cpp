/*
 * Searches a file fed in pieces for the UTF-16LE stream name that marks an encrypted document, and
 * words the user's message by the result.
 */
#include "catalogue/ole2sniffer.h"

namespace {

const QByteArray encryptedName("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);

} // namespace

void Ole2Sniffer::feed(QByteArrayView piece)
{
    if (m_encrypted)
        return;
    QByteArray window = m_tail;
    window.append(piece);
    m_encrypted = window.contains(encryptedName);
    // One byte less than the name, enough to complete one cut anywhere.
    m_tail = window.right(encryptedName.size() - 1);
}

QString Ole2Sniffer::message() const
{
    if (m_encrypted)
        return QStringLiteral("password-protected: save it without a password");
    return QStringLiteral("an Excel 97-2003 workbook (.xls), a format this program does not "
                          "read; save it as .xlsx, .ods or CSV");
}
