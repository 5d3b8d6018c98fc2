#pragma once

#include <QString>
#include <QTest>

#include <array>

// The worked examples of composed book IDs, one table for every test layer
// that checks a composition: the inputs as the window takes them and every
// result the recompute gives.
struct WorkedExample
{
    const char *name;
    int century;
    const char *year;
    int month; // 0 for January
    int day;
    const char *serial;
    const char *checkDigits;
    const char *displayed; // check character first, with the dash
    const char *clipboard;
};

inline constexpr std::array<WorkedExample, 7> workedExamples{{
    {"start-up selection", 20, "12", 0, 1, "a", "512000100", "hf-12101a", "hf12101a"},
    {"29 September", 20, "12", 8, 29, "a", "512082900", "Tf-12929a", "Tf12929a"},
    {"October, serial b", 20, "13", 9, 10, "b", "513091001", "Rf-13a10b", "Rf13a10b"},
    {"remainder 0 gives a", 20, "12", 1, 1, "e", "512010104", "af-12201e", "af12201e"},
    {"remainder 46 gives Z", 21, "05", 6, 4, "v", "605060421", "Zg-05704v", "Zg05704v"},
    {"century 15, leading zeros", 15, "00", 0, 1, "a", "000000100", "ga-00101a", "ga00101a"},
    {"largest values", 24, "99", 11, 39, "z", "999113925", "ej-99c39z", "ej99c39z"},
}};

// The columns of a test table of compositions, in the order of WorkedExample.
inline void addCompositionColumns()
{
    QTest::addColumn<int>("century");
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("checkDigits");
    QTest::addColumn<QString>("displayed");
    QTest::addColumn<QString>("clipboard");
}

inline void addCompositionRow(const WorkedExample &example)
{
    QTest::newRow(example.name) << example.century << QString::fromLatin1(example.year)
                                << example.month << example.day
                                << QString::fromLatin1(example.serial)
                                << QString::fromLatin1(example.checkDigits)
                                << QString::fromLatin1(example.displayed)
                                << QString::fromLatin1(example.clipboard);
}

inline void addWorkedExampleRows()
{
    for (const WorkedExample &example : workedExamples)
        addCompositionRow(example);
}
