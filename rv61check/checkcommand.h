#pragma once

#include "catalogue/textencoding.h"
#include "checker/bookidchecker.h"
#include "rv61check/duplicatefinder.h"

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
    // file that cannot be read or is not text.
    int run();

    static QByteArray usage();

private:
    enum class Mode { CheckIds, Scan, ExhaustiveCount, Help, Version };

    void parse(int argc, char *argv[]);
    void checkArguments();
    void checkStandardInput();
    void scanFiles();
    void scanCopy(std::FILE *stream, const QByteArray &name);
    void scanStream(std::FILE *stream, const QByteArray &name, const QByteArray &path);
    bool tellEncoding(TextEncoding &encoding, qint64 start, qint64 resumeAt, std::FILE *stream,
                      const QByteArray &name);
    static QByteArray ole2Message(QByteArrayView head, std::FILE *stream);
    void complain(const QByteArray &name, const QByteArray &message);
    void scanSpreadsheet(const QByteArray &path, const QByteArray &name);
    void reportFormulaWithoutValue(const QByteArray &name, const QString &sheet, int number,
                                   int column);
    void reportNoId(const QByteArray &name);
    void reportFound(const DuplicateFinder::Place &place, QByteArrayView word);
    void appendPlace(const DuplicateFinder::Place &place);
    void reportDuplicates();
    void report(const QByteArray &where, QByteArrayView text);
    void reportResult(const QByteArray &where, QByteArrayView id,
                      const BookIdChecker::Result &result);
    void reportTooLong(QByteArrayView start, qint64 length);
    int runMode();
    void write(const QByteArray &line);
    void flushIfFull();
    void flushOutput();
    BookIdChecker &checker();

    Mode m_mode = Mode::CheckIds;
    bool m_quiet = false;
    bool m_findDuplicates = false;
    DuplicateFinder m_duplicates;
    QByteArrayList m_operands;
    QByteArray m_usageError;
    std::unique_ptr<BookIdChecker> m_checker;
    bool m_anyBad = false;
    bool m_anyUnreadable = false;
    QByteArray m_output; // reports not yet written
};
