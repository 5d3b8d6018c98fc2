#pragma once

#include "checker/bookidchecker.h"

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
//
// The whole count takes minutes; a part of it, such as one year, takes a
// moment and is counted the same way.
class ExhaustiveCount
{
public:
    // The IDs numbered first to last - 1 in the check character table.
    struct Range
    {
        int first = 0;
        int last = CheckCharacterTable::size;

        bool whole() const { return first == 0 && last == CheckCharacterTable::size; }
    };

    // Counts up to this many suggestions one by one, more together.
    static constexpr int histogramSize = 24;

    struct Tally
    {
        qint64 tested = 0;
        qint64 detected = 0;
        qint64 originalMissing = 0; // detected, but the right ID not among the suggestions
        std::array<qint64, histogramSize + 1> bySuggestionCount{};
        // The mistake with the most suggestions; of several, the one with
        // the smallest original and then mistyped text, so that the example
        // does not depend on the threads or the order of the count.
        int mostSuggestions = -1;
        BookIdChecker::IdText mostOriginal;
        BookIdChecker::IdText mostMistyped;

        void add(const Tally &other);
        void offerExample(int suggestionCount, const BookIdChecker::IdText &original,
                          const BookIdChecker::IdText &mistyped);
    };
    // Tallies of substitutions and swaps, with and without the dash.
    struct Tallies
    {
        std::array<Tally, 2> substitutions;
        std::array<Tally, 2> swaps;

        void add(const Tallies &other);
    };

    // Counts every valid ID.
    explicit ExhaustiveCount(int threadCount);
    ExhaustiveCount(int threadCount, Range range);

    void run();
    const Tallies &tallies() const { return m_tallies; }
    QByteArray report();

private:
    // What one thread counts with.
    struct Worker
    {
        BookIdChecker *checker = nullptr;
        Tallies tallies;
        BookIdChecker::Suggestions suggestions;
    };

    void countRange(int first, int last, Worker &worker);
    static void countOne(const BookIdChecker::IdText &original,
                         const BookIdChecker::IdText &mistyped, qint64 times, Tally &tally,
                         Worker &worker);
    QByteArray rangeName();
    QByteArray describe(const char *what, const Tally &tally);

    // Per form (with the dash first) and position: the substitutes checked
    // one by one, and those answered alike.
    struct Substitutes
    {
        QByteArray oneByOne;
        QByteArray alike;
    };

    int m_threadCount;
    Range m_range;
    BookIdChecker m_checker;
    std::array<std::array<Substitutes, 9>, 2> m_substitutes;
    Tallies m_tallies;
    double m_composeSeconds = 0;
    double m_countSeconds = 0;
};
