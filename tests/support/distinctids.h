#pragma once

#include "checker/bookidchecker.h"

#include <QByteArray>
#include <QList>

// Valid IDs, each once, from the first serial letter of 1 January 2000 on:
// catalogues of many books that are all good and none twice.
inline QList<QByteArray> distinctIds(int count)
{
    const BookIdChecker checker;
    const QByteArray months("123456789abc");
    const QByteArray checks("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QList<QByteArray> ids;
    for (int n = 0; ids.size() < count; ++n) {
        const QByteArray body =
            QByteArray("f-") + QByteArray::number(n / (26 * 28 * 12)).rightJustified(2, '0') +
            months.at(n / (26 * 28) % 12) +
            QByteArray::number(1 + n / 26 % 28).rightJustified(2, '0') + char('a' + n % 26);
        for (const char check : checks) {
            if (checker.goodFields(check + body)) {
                ids += check + body;
                break;
            }
        }
    }
    return ids;
}
