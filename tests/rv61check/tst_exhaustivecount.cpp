/*
 * Tests ExhaustiveCount on ranges small enough to count a second time by brute force. Each row's
 * range goes both to ExhaustiveCount, with the row's number of threads, and to countPlainly, and
 * the two sets of tallies are compared as text. countPlainly turns each table index into a Text
 * with textOf, makes the mistakes and hands them to tallyMistake, which judges them with valid and
 * suggestionCount. The layout and arithmetic here must stay independent of the checker, or one
 * slip could hide in both counts; the index arithmetic is still CheckCharacterTable's.
 */
#include "rv61check/exhaustivecount.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <string_view>

// Counts parts of the table with ExhaustiveCount and holds every figure to a
// count made here the slow, plain way: every mistake made one by one, and
// its suggestions found by trying every character in every place, each
// candidate judged by a validity check written straight from the ID's
// layout, without the checker.
class ExhaustiveCountTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two by name: countsPart runs once for each row that countsPart_data adds.
    void countsPart_data();
    void countsPart();
    void reportNamesThePart();
};

namespace {

using Tally = ExhaustiveCount::Tally;

// 47 characters, the modulus of the check number. The order matters here and in the sets below,
// since a character's index is its value.
constexpr std::string_view checkAlphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::string_view centuryLetters = "abcdefghij";
constexpr std::string_view monthCodes = "123456789abc";
constexpr std::string_view digits = "0123456789";
constexpr std::string_view serialLetters = "abcdefghijklmnopqrstuvwxyz";

// Every character that may stand in each place of an ID with the dash.
constexpr std::array<std::string_view, 9> placeCharacters{
    checkAlphabet, centuryLetters, "-", digits, digits, monthCodes, digits, digits, serialLetters};

// An ID or a mistyped one, 9 characters with the dash or 8 without. In the short form the ninth
// character stays NUL, which the comparison of whole arrays relies on.
struct Text
{
    std::array<char, 9> characters{};
    int length = 0;

    friend bool operator==(const Text &, const Text &) = default;
};

int indexIn(std::string_view set, char c)
{
    const size_t at = set.find(c);
    return at == std::string_view::npos ? -1 : int(at);
}

// The place in an ID with the dash that position stands for.
int placeOf(int position, int length)
{
    // Without the dash, position 2 holds the first year digit, which is place 3.
    return length == 9 || position < 2 ? position : position + 1;
}

// Each character in its place, day 01 to 39, and the check character that
// the check number modulo 47 picks from the check alphabet.
bool valid(const Text &text)
{
    if (text.length == 9 && text.characters[2] != '-')
        return false;
    // The reverse of placeOf: in the short form, place 3 is read from index 2. Place 2, the dash,
    // is never asked for.
    const auto at = [&](int place) {
        return text.characters[size_t(text.length == 8 && place > 2 ? place - 1 : place)];
    };
    const std::array<int, 7> values{indexIn(centuryLetters, at(1)), indexIn(digits, at(3)),
                                    indexIn(digits, at(4)),         indexIn(monthCodes, at(5)),
                                    indexIn(digits, at(6)),         indexIn(digits, at(7)),
                                    indexIn(serialLetters, at(8))};
    // Must come before the arithmetic, where a -1 cast to quint32 would wrap to a huge number.
    if (std::any_of(values.begin(), values.end(), [](int value) { return value < 0; }))
        return false;
    const auto [century, yearTens, yearUnits, month, dayTens, dayUnits, serial] = values;
    const int day = dayTens * 10 + dayUnits;
    if (day < 1 || day > 39)
        return false;
    // For Tf-12929a: century f is 5, year 12, month 8 (counted from 0), day 29, serial 0, so
    // 512082900. Modulo 47 that leaves 40, which picks T. The largest number, 999113925, fits 32
    // bits.
    const quint32 number = quint32(century) * 100000000 +
                           quint32(yearTens * 10 + yearUnits) * 1000000 + quint32(month) * 10000 +
                           quint32(day) * 100 + quint32(serial);
    return at(0) == checkAlphabet[number % checkAlphabet.size()];
}

// Expects fields in the table's terms: century 15 to 24, month and serial counted from 0, day as
// written.
Text textOf(const BookIdFields &fields, bool withDash)
{
    const quint32 number = quint32(fields.century - 15) * 100000000 +
                           quint32(fields.year) * 1000000 + quint32(fields.month) * 10000 +
                           quint32(fields.day) * 100 + fields.serial;
    const std::array<char, 9> dashed{checkAlphabet[number % checkAlphabet.size()],
                                     centuryLetters[fields.century - 15],
                                     '-',
                                     digits[fields.year / 10],
                                     digits[fields.year % 10],
                                     monthCodes[fields.month],
                                     digits[fields.day / 10],
                                     digits[fields.day % 10],
                                     serialLetters[fields.serial]};
    Text text;
    for (int place = 0; place < 9; ++place) {
        if (withDash || place != 2)
            text.characters[size_t(text.length++)] = dashed[size_t(place)];
    }
    return text;
}

// How many valid texts lie one substituted character or one swap of
// neighbours away, and whether the original is among them.
int suggestionCount(const Text &mistyped, const Text &original, bool &originalAmong)
{
    // No candidate is counted twice: substitutions differ from each other in place or character,
    // and a swap of unlike neighbours changes two places. At most 136 substitutions and 8 swaps
    // are tried for an ID with the dash.
    int count = 0;
    originalAmong = false;
    const auto tryCandidate = [&](const Text &candidate) {
        // Putting the same character back, or swapping equal neighbours, gives the mistyped text
        // itself, which is no suggestion.
        if (candidate == mistyped || !valid(candidate))
            return;
        ++count;
        originalAmong = originalAmong || candidate == original;
    };
    for (int position = 0; position < mistyped.length; ++position) {
        for (const char c : placeCharacters[size_t(placeOf(position, mistyped.length))]) {
            Text candidate = mistyped;
            candidate.characters[size_t(position)] = c;
            tryCandidate(candidate);
        }
    }
    for (int position = 0; position + 1 < mistyped.length; ++position) {
        Text candidate = mistyped;
        std::swap(candidate.characters[size_t(position)],
                  candidate.characters[size_t(position + 1)]);
        tryCandidate(candidate);
    }
    return count;
}

// A mistake that happens to give another valid ID counts as tested but not as detected, and adds
// nothing to the other figures.
void tallyMistake(const Text &original, const Text &mistyped, Tally &tally)
{
    ++tally.tested;
    if (valid(mistyped))
        return;
    ++tally.detected;
    bool originalAmong = false;
    const int count = suggestionCount(mistyped, original, originalAmong);
    // The last slot gathers every count of histogramSize or more, so the array needs histogramSize
    // + 1 slots.
    ++tally.bySuggestionCount[size_t(std::min(count, ExhaustiveCount::histogramSize))];
    // Stays 0 here for a valid original, because undoing a single substitution or swap is itself
    // one of the candidates. Any other figure from ExhaustiveCount therefore fails the comparison.
    tally.originalMissing += originalAmong ? 0 : 1;
    const auto key = [](const std::array<char, 9> &a, const std::array<char, 9> &b) {
        return std::pair(a, b);
    };
    // Among equal counts the smallest pair of original and mistyped text wins, so the example
    // named does not depend on the order in which mistakes are made or on how threads share the
    // range.
    if (count > tally.mostSuggestions ||
        (count == tally.mostSuggestions &&
         key(original.characters, mistyped.characters) <
             key(tally.mostOriginal.characters, tally.mostMistyped.characters))) {
        tally.mostSuggestions = count;
        std::copy(original.characters.begin(), original.characters.end(),
                  tally.mostOriginal.characters.begin());
        tally.mostOriginal.length = quint8(original.length);
        std::copy(mistyped.characters.begin(), mistyped.characters.end(),
                  tally.mostMistyped.characters.begin());
        tally.mostMistyped.length = quint8(mistyped.length);
    }
}

// The range is half open: last itself is not counted. In the tallies, form 0 is with the dash and
// form 1 without.
ExhaustiveCount::Tallies countPlainly(ExhaustiveCount::Range range)
{
    ExhaustiveCount::Tallies tallies;
    for (int index = range.first; index < range.last; ++index) {
        for (const bool withDash : {true, false}) {
            const Text original = textOf(CheckCharacterTable::fieldsAt(index), withDash);
            const size_t form = withDash ? 0 : 1;
            for (int position = 0; position < original.length; ++position) {
                // The 94 printable ASCII characters without the space, less the right one: 93
                // substitutions a place, most of them characters no ID can hold there.
                for (char c = '!'; c <= '~'; ++c) {
                    if (c == original.characters[size_t(position)])
                        continue;
                    Text mistyped = original;
                    mistyped.characters[size_t(position)] = c;
                    tallyMistake(original, mistyped, tallies.substitutions[form]);
                }
            }
            for (int position = 0; position + 1 < original.length; ++position) {
                Text mistyped = original;
                std::swap(mistyped.characters[size_t(position)],
                          mistyped.characters[size_t(position + 1)]);
                // Swapping equal neighbours changes nothing and is not a mistake made.
                if (mistyped != original)
                    tallyMistake(original, mistyped, tallies.swaps[form]);
            }
        }
    }
    return tallies;
}

// Puts all figures of a tally in one line, so that a failed comparison shows them together. Empty
// histogram slots are left out.
QByteArray described(const Tally &tally)
{
    QByteArray out = "made " + QByteArray::number(tally.tested) + ", detected " +
                     QByteArray::number(tally.detected) + ", right ID missing " +
                     QByteArray::number(tally.originalMissing) + ", by suggestion count";
    for (size_t count = 0; count < tally.bySuggestionCount.size(); ++count) {
        if (tally.bySuggestionCount[count] > 0)
            out += ' ' + QByteArray::number(qulonglong(count)) + ':' +
                   QByteArray::number(tally.bySuggestionCount[count]);
    }
    return out + ", most " + QByteArray::number(tally.mostSuggestions) + " for " +
           tally.mostOriginal.view().toByteArray() + " as " +
           tally.mostMistyped.view().toByteArray();
}

int indexOf(int century, int year, int month, int day, int serial)
{
    return CheckCharacterTable::indexOf(
        BookIdFields{quint8(century), quint8(year), quint8(month), quint8(day), quint8(serial)});
}

ExhaustiveCount::Range oneDay(int century, int year, int month, int day)
{
    const int first = indexOf(century, year, month, day, 0);
    // The end is computed, not looked up as the next day, since after the table's last day there
    // is no next day to look up.
    return {first, first + CheckCharacterTable::dayStride};
}

} // namespace

void ExhaustiveCountTest::countsPart_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("threads");

    const auto add = [](const char *name, ExhaustiveCount::Range range, int threads) {
        QTest::newRow(name) << range.first << range.last << threads;
    };
    add("first day of the table, 1500-01-01", oneDay(15, 0, 0, 1), 1);
    add("last day of the table, 2499-12-39", oneDay(24, 99, 11, 39), 2);
    // In ?f-11111a four of the eight neighbouring pairs are equal, so this row covers swaps that
    // must not be counted.
    add("repeated digits, 2011-01-11", oneDay(20, 11, 0, 11), 1);
    // Starts and ends at serial n (13): the last 13 IDs of 2012-12-39 and the first 13 of
    // 2013-01-01.
    add("across a year's end, more threads than blocks",
        {indexOf(20, 12, 11, 39, 13), indexOf(20, 13, 0, 1, 13)}, 3);
    const int september = indexOf(20, 12, 8, 1, 0);
    add("September 2012", {september, september + CheckCharacterTable::monthStride}, 2);
}

void ExhaustiveCountTest::countsPart()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, threads);
    const ExhaustiveCount::Range range{first, last};

    ExhaustiveCount count(threads, range);
    count.run();
    const ExhaustiveCount::Tallies &counted = count.tallies();
    const ExhaustiveCount::Tallies expected = countPlainly(range);

    for (size_t form = 0; form < 2; ++form) {
        // Substitutions and swaps are compared apart, so a failure tells which kind and which form
        // went wrong.
        QCOMPARE(described(counted.substitutions[form]), described(expected.substitutions[form]));
        QCOMPARE(described(counted.swaps[form]), described(expected.swaps[form]));
    }
}

void ExhaustiveCountTest::reportNamesThePart()
{
    // Month 0 is January, so the first ID is hf-12101a: 512000100 modulo 47 leaves 7, the letter
    // h.
    ExhaustiveCount count(1, oneDay(20, 12, 0, 1));
    count.run();
    const QByteArray report = count.report();
    QVERIFY2(report.startsWith("Valid IDs hf-12101a to "), report.constData());
    QVERIFY2(report.contains(": 26, each with and without the dash\n"), report.constData());
    // 26 IDs, each of their 9 characters replaced by each of 93 others
    QVERIFY2(report.contains("single substitutions: " + QByteArray::number(26 * 9 * 93) + " made"),
             report.constData());
}

// The .moc file is included below because the Q_OBJECT class is declared in this source file, not
// in a header.
QTEST_GUILESS_MAIN(ExhaustiveCountTest)
#include "tst_exhaustivecount.moc"
