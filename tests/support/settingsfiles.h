#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The settings file that the first close of an unmoved window with default
// settings writes, byte for byte.
inline const QByteArray firstCloseText = "[WindowPosnEtc]\r\n"
                                         "Left=20\r\n"
                                         "Top=20\r\n"
                                         "Width=590\r\n"
                                         "Height=515\r\n"
                                         "\r\n"
                                         "[BookPlate]\r\n"
                                         "FirstLine=From the library of Quorbin\r\n"
                                         "PrefixSecondLine=Catalog ID: LMV318-\r\n";

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's bytes; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
