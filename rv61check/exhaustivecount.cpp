/*
 * Measures how the ID checker answers every single substitution and neighbour swap in a range of
 * valid IDs. The constructor sorts the substitute characters per form and position, run() splits
 * the IDs among threads, and report() words the totals. Each thread writes only to its own Worker,
 * so counting needs no lock; the tallies are merged after the threads have joined. Call run()
 * once, and before report(), as m_tallies adds up and is never reset. Index 0 stands for the form
 * with the dash and 1 for the form without, in every array of two.
 */
#include "rv61check/exhaustivecount.h"

#include "checker/showntext.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr char firstVisible = '!';
constexpr char lastVisible = '~';
constexpr int visibleCount = lastVisible - firstVisible + 1;

// Hands out the IDs first to last - 1 to the threads in blocks of one month,
// so that they share the work evenly whatever else the machine is doing. On a
// terminal, shows how far the threads have got, as the whole count takes
// minutes.
void runInThreads(int threadCount, const char *stage, ExhaustiveCount::Range range,
                  const std::function<void(int thread, int first, int last)> &work)
{
    constexpr int block = CheckCharacterTable::days * CheckCharacterTable::serials;
    // Each fetch_add claims a block no other thread gets. Every thread also claims one block
    // beyond the end before it stops, so range.last plus threadCount + 1 blocks must still fit an
    // int.
    std::atomic<int> next{range.first};
    int running = threadCount;
    std::mutex mutex;
    std::condition_variable allDone;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        // The thread number is captured by value, as the loop goes on changing it; the rest are
        // references to locals, which the joins below keep alive long enough.
        threads.emplace_back([&, thread] {
            for (int first = next.fetch_add(block); first < range.last;
                 first = next.fetch_add(block))
                work(thread, first, std::min(first + block, range.last));
            // Guards running, which the waiting thread reads under the same mutex, so the last
            // decrement cannot slip between its test and its wait.
            const std::lock_guard lock(mutex);
            if (--running == 0)
                allDone.notify_one();
        });
    }
    if (isatty(fileno(stderr))) {
        std::unique_lock lock(mutex);
        while (!allDone.wait_for(lock, std::chrono::seconds(1), [&] { return running == 0; })) {
            // Counts blocks handed out, not finished, so 100% can show while the last ones are
            // still being worked on. The min() takes off the claims beyond the end.
            const int started = std::min(next.load(), range.last) - range.first;
            std::fprintf(stderr, "\r%s: %d%%", stage,
                         int(qint64(started) * 100 / (range.last - range.first)));
        }
        // Blanks the longest progress line: the stage, then 6 characters for ": " and "100%".
        std::fprintf(stderr, "\r%*s\r", int(std::strlen(stage)) + 6, "");
    }
    for (std::thread &thread : threads)
        thread.join();
}

QByteArray percent(qint64 part, qint64 whole)
{
    // A bare "100%" means not one was missed, while a share just below it may round to
    // "100.000000%". Equal zeros also end here, before a division by zero.
    if (part == whole)
        return "100%";
    return QByteArray::number(100.0 * double(part) / double(whole), 'f', 6) + '%';
}

} // namespace

ExhaustiveCount::ExhaustiveCount(int threadCount) : ExhaustiveCount(threadCount, Range{}) {}

ExhaustiveCount::ExhaustiveCount(int threadCount, Range range)
    : m_threadCount(std::max(1, threadCount)), m_range(range)
{
    // An empty range would make the progress display divide by zero.
    Q_ASSERT(0 <= range.first && range.first < range.last &&
             range.last <= CheckCharacterTable::size);
    for (const bool withDash : {true, false}) {
        const int length = withDash ? 9 : 8;
        for (int position = 0; position < length; ++position) {
            Substitutes &substitutes = m_substitutes[withDash ? 0 : 1][size_t(position)];
            // The loop ends with c at 127, one past '~', which still fits a signed char.
            for (char c = firstVisible; c <= lastVisible; ++c) {
                const bool nearby =
                    m_checker.allowedAt(position, withDash, c) ||
                    (position > 0 && m_checker.allowedAt(position - 1, withDash, c)) ||
                    (position + 1 < length && m_checker.allowedAt(position + 1, withDash, c));
                (nearby ? substitutes.oneByOne : substitutes.alike) += c;
            }
        }
    }
}

void ExhaustiveCount::run()
{
    QElapsedTimer timer;
    timer.start();
    // Sized once and never grown, so the references the threads hold into it stay valid.
    std::vector<Worker> workers(static_cast<size_t>(m_threadCount));
    // Checking mistakes looks up the check characters of IDs all over the
    // table. For the whole count, all are composed first and shared; a part
    // needs few beyond itself, so each thread computes those it meets in a
    // checker of its own.
    std::vector<std::unique_ptr<BookIdChecker>> ownCheckers;
    if (m_range.whole()) {
        m_checker.keepCheckCharacters();
        // Returns only when all threads have joined, so no count starts on a half-filled table.
        runInThreads(
            m_threadCount, "composing every check character", m_range,
            [this](int, int first, int last) { m_checker.composeCheckCharacters(first, last); });
        for (Worker &worker : workers)
            worker.checker = &m_checker;
    } else {
        // The unique_ptr keeps each checker at its address while the vector of owners grows.
        for (Worker &worker : workers)
            worker.checker = ownCheckers.emplace_back(std::make_unique<BookIdChecker>()).get();
    }
    m_composeSeconds = double(timer.restart()) / 1000;

    runInThreads(m_threadCount, "counting", m_range, [&](int thread, int first, int last) {
        countRange(first, last, workers[size_t(thread)]);
    });
    for (const Worker &worker : workers)
        m_tallies.add(worker.tallies);
    m_countSeconds = double(timer.elapsed()) / 1000;
}

// Makes the mistakes of each ID in both forms and passes each to countOne(), which asks the
// checker.
void ExhaustiveCount::countRange(int first, int last, Worker &worker)
{
    for (int index = first; index < last; ++index) {
        const BookIdFields fields = CheckCharacterTable::fieldsAt(index);
        for (const bool withDash : {true, false}) {
            const BookIdChecker::IdText original = worker.checker->textOf(fields, withDash);
            Tally &substitutions = worker.tallies.substitutions[withDash ? 0 : 1];
            Tally &swaps = worker.tallies.swaps[withDash ? 0 : 1];
            for (int position = 0; position < original.length; ++position) {
                const Substitutes &substitutes = m_substitutes[withDash ? 0 : 1][size_t(position)];
                // A fresh copy for each position, so that the change made at the one before is
                // gone and only one character ever differs.
                BookIdChecker::IdText mistyped = original;
                for (const char c : substitutes.oneByOne) {
                    // Not a mistake. Both lists together hold 94 characters, so 93 substitutions
                    // remain at each position: 9 x 93 = 837 for an ID with the dash. This relies
                    // on the original's character being in oneByOne, not in alike.
                    if (c == original.characters[position])
                        continue;
                    mistyped.characters[position] = c;
                    countOne(original, mistyped, 1, substitutions, worker);
                }
                if (!substitutes.alike.isEmpty()) {
                    // The constructor fills the list in ascending order, so this is its lowest
                    // character, the one offerExample() would prefer among equals.
                    mistyped.characters[position] = substitutes.alike.front();
                    countOne(original, mistyped, substitutes.alike.size(), substitutions, worker);
                }
            }
            for (int position = 0; position + 1 < original.length; ++position) {
                // Swapping equal neighbours gives the original back. Tf-12929a has none, so it
                // yields 8 swaps.
                if (original.characters[position] == original.characters[position + 1])
                    continue;
                BookIdChecker::IdText mistyped = original;
                std::swap(mistyped.characters[position], mistyped.characters[position + 1]);
                countOne(original, mistyped, 1, swaps, worker);
            }
        }
    }
}

void ExhaustiveCount::countOne(const BookIdChecker::IdText &original,
                               const BookIdChecker::IdText &mistyped, qint64 times, Tally &tally,
                               Worker &worker)
{
    tally.tested += times;
    BookIdChecker::Suggestions &suggestions = worker.suggestions;
    // True means the mistyped text passed as valid: the mistake counts as tested but not as
    // detected.
    if (worker.checker->collectSuggestions(mistyped.view(), suggestions))
        return;
    tally.detected += times;
    const int count = int(suggestions.size());
    // The last slot takes 24 and more: 7 suggestions go to slot 7, 30 to slot 24.
    tally.bySuggestionCount[size_t(std::min(count, histogramSize))] += times;
    // Also true for an empty list, so a mistake detected without any suggestion counts as missing
    // the original.
    if (std::none_of(suggestions.begin(), suggestions.end(),
                     [&](const BookIdChecker::Suggestion &s) { return s.id == original; }))
        tally.originalMissing += times;
    tally.offerExample(count, original, mistyped);
}

void ExhaustiveCount::Tally::add(const Tally &other)
{
    tested += other.tested;
    detected += other.detected;
    originalMissing += other.originalMissing;
    for (size_t i = 0; i < bySuggestionCount.size(); ++i)
        bySuggestionCount[i] += other.bySuggestionCount[i];
    // A tally that detected nothing brings -1 here, which cannot displace a real example.
    offerExample(other.mostSuggestions, other.mostOriginal, other.mostMistyped);
}

void ExhaustiveCount::Tally::offerExample(int suggestionCount,
                                          const BookIdChecker::IdText &original,
                                          const BookIdChecker::IdText &mistyped)
{
    // Only a strictly better example replaces the one held, so tallies can be merged in any order
    // with the same result.
    if (suggestionCount > mostSuggestions ||
        (suggestionCount == mostSuggestions &&
         std::pair(original.characters, mistyped.characters) <
             std::pair(mostOriginal.characters, mostMistyped.characters))) {
        mostSuggestions = suggestionCount;
        mostOriginal = original;
        mostMistyped = mistyped;
    }
}

void ExhaustiveCount::Tallies::add(const Tallies &other)
{
    for (size_t form = 0; form < 2; ++form) {
        substitutions[form].add(other.substitutions[form]);
        swaps[form].add(other.swaps[form]);
    }
}

QByteArray ExhaustiveCount::report()
{
    QByteArray out = m_range.whole() ? QByteArray("Every valid ID") : rangeName();
    // last is exclusive, so the difference is the number of IDs.
    out += ": " + QByteArray::number(m_range.last - m_range.first) +
           ", each with and without the dash\n";
    out += "Single substitutions: each character replaced by each of the " +
           QByteArray::number(visibleCount - 1) + " other visible ASCII characters\n";
    out += "Adjacent swaps: each two neighbouring characters that differ, swapped\n";
    const char *const forms[] = {"with the dash (Tf-12929a)", "without the dash (Tf12929a)"};
    // Merges both forms and both kinds of mistake, so the example below is the one with the most
    // suggestions overall.
    Tally all;
    for (size_t form = 0; form < 2; ++form) {
        out += QByteArray("\n") + forms[form] + ":\n";
        out += describe("single substitutions", m_tallies.substitutions[form]);
        out += describe("adjacent swaps", m_tallies.swaps[form]);
        all.add(m_tallies.substitutions[form]);
        all.add(m_tallies.swaps[form]);
    }
    out += "\nAll errors:\n" + describe("single errors", all);
    out += "  errors by number of suggestions:";
    for (size_t count = 0; count < all.bySuggestionCount.size(); ++count) {
        if (all.bySuggestionCount[count] > 0)
            out += ' ' + QByteArray::number(qulonglong(count)) +
                   (count == histogramSize ? "+: " : ": ") +
                   QByteArray::number(all.bySuggestionCount[count]);
    }
    // The tallies keep only the example's texts, so its suggestions are worked out again here.
    const BookIdChecker::Result example = m_checker.check(all.mostMistyped.view());
    QByteArrayList suggested;
    for (const BookIdChecker::Suggestion &suggestion : example.suggestions)
        suggested += suggestion.id.view().toByteArray();
    out += "\n  for example " + ShownText::of(all.mostOriginal.view()) + " mistyped as " +
           ShownText::of(all.mostMistyped.view()) + ": " + suggested.join(' ') + '\n';
    out += "\nThreads: " + QByteArray::number(m_threadCount) + "; composing every check " +
           "character took " + QByteArray::number(m_composeSeconds, 'f', 1) + " s, the count " +
           QByteArray::number(m_countSeconds, 'f', 1) + " s\n";
    return out;
}

QByteArray ExhaustiveCount::rangeName()
{
    const auto idAt = [this](int index) {
        return m_checker.textOf(CheckCharacterTable::fieldsAt(index), true).view().toByteArray();
    };
    // Names the last ID counted, one before the exclusive end; a range of one ID names it twice.
    return "Valid IDs " + idAt(m_range.first) + " to " + idAt(m_range.last - 1);
}

// The share is of the mistakes made, whereas the missing originals are counted among the detected
// ones only.
QByteArray ExhaustiveCount::describe(const char *what, const Tally &tally)
{
    QByteArray out = QByteArray("  ") + what + ": " + QByteArray::number(tally.tested) + " made, " +
                     QByteArray::number(tally.detected) + " detected (" +
                     percent(tally.detected, tally.tested) + ")\n";
    out += "    the right ID among the suggestions: ";
    out += tally.originalMissing == 0
               ? QByteArray("every time")
               : "missing " + QByteArray::number(tally.originalMissing) + " times";
    out += "; most suggestions for one error: " + QByteArray::number(tally.mostSuggestions) + '\n';
    return out;
}
