#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Tells an old Excel workbook (.xls) from a file saved with a password:
// both are OLE2 files, but an encrypted one keeps its content in a stream
// named EncryptedPackage, whose name the directory holds in UTF-16LE. Fed
// the file piece by piece, so that no more than a piece is held.
class Ole2Sniffer
{
public:
    void feed(QByteArrayView piece);
    bool isEncrypted() const { return m_encrypted; }
    // What the user is told of the file.
    QString message() const;

private:
    QByteArray m_tail; // the end of the last piece, for a name cut in two
    bool m_encrypted = false;
};
