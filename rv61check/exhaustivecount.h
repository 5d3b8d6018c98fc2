#pragma once

#include "bookidchecker.h"

#include <QByteArray>

#include <array>

// Makes every single mistake in every valid book ID, in both forms, and
// tallies how the checker answers: each character replaced by each other
// visible ASCII character, and each two different neighbours swapped.
//
// Characters allowed neither in a place nor in the places beside it can only
// be refused there, whichever they are: the checker answers all of them
// alike, so each such group is checked through one member and counted for
// all (the checker's tests hold it to that).
class ExhaustiveCount
{
public:
    explicit ExhaustiveCount(int threadCount);

    void run();
    QByteArray report();

private:
    // Counts up to this many suggestions one by one, more together.
    static constexpr int histogramSize = 24;

    struct Tally
    {
        qint64 tested = 0;
        qint64 detected = 0;
        qint64 originalMissing = 0; // detected, but the right ID not among the suggestions
        std::array<qint64, histogramSize + 1> bySuggestionCount{};
        int mostSuggestions = -1;
        BookIdChecker::IdText mostOriginal;
        BookIdChecker::IdText mostMistyped;

        void add(const Tally &other);
    };
    // Tallies of substitutions and swaps, with and without the dash.
    struct Tallies
    {
        std::array<Tally, 2> substitutions;
        std::array<Tally, 2> swaps;

        void add(const Tallies &other);
    };

    void countRange(int first, int last, Tallies &tallies, BookIdChecker::Suggestions &suggestions);
    void countOne(const BookIdChecker::IdText &original, const BookIdChecker::IdText &mistyped,
                  qint64 times, Tally &tally, BookIdChecker::Suggestions &suggestions);
    QByteArray describe(const char *what, const Tally &tally);

    // Per form (with the dash first) and position: the substitutes checked
    // one by one, and those answered alike.
    struct Substitutes
    {
        QByteArray oneByOne;
        QByteArray alike;
    };

    int m_threadCount;
    BookIdChecker m_checker;
    std::array<std::array<Substitutes, 9>, 2> m_substitutes;
    Tallies m_tallies;
    double m_composeSeconds = 0;
    double m_countSeconds = 0;
};
