#pragma once

#include "bookidchecker.h"

#include <QByteArray>
#include <QByteArrayList>

#include <cstdio>
#include <memory>

// The rv61-check command line: checks IDs given as arguments, read one per
// line from standard input, or found in files, and reports on each.
class CheckCommand
{
public:
    // Arguments are taken as bytes, as they came, so no ID is lost to decoding.
    CheckCommand(int argc, char *argv[]);

    // 0 when every ID is good, 1 when any is bad, 2 for a usage error or a
    // file that cannot be read.
    int run();

    static QByteArray usage();

private:
    enum class Mode { CheckIds, Scan, ExhaustiveCount, Help };

    void parse(int argc, char *argv[]);
    void checkArguments();
    void checkStandardInput();
    void scanFiles();
    void scanStream(std::FILE *stream, const QByteArray &name);
    void report(const QByteArray &where, QByteArrayView text);
    void reportTooLong(QByteArrayView start, qint64 length);
    void write(const QByteArray &line);
    BookIdChecker &checker();

    Mode m_mode = Mode::CheckIds;
    bool m_quiet = false;
    QByteArrayList m_operands;
    QByteArray m_usageError;
    std::unique_ptr<BookIdChecker> m_checker;
    bool m_anyBad = false;
    bool m_anyUnreadable = false;
};
