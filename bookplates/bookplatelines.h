#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The three lines of a bookplate: the owner line, the catalogue-ID line (the
// prefix, then the ID as the window shows it, check character first and
// with its dash) and a free third line, such as the book's title. The owner
// line and the prefix are the settings file's bytes, shown as text.
struct BookplateLines
{
    QString owner;
    QString catalogueId;
    QString third;

    static BookplateLines of(const QByteArray &owner, const QByteArray &prefix,
                             const QString &shownId, const QString &third);
    QStringList lines() const { return {owner, catalogueId, third}; }
};
