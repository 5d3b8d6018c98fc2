/*
 * Holds BookIdChecker against worked examples, exhaustive trials and random bytes. Good IDs from
 * the worked examples are mistyped by one character or one swap, and check() must refuse the
 * result and offer the good ID back. One test compares collectSuggestions() with a brute-force
 * search that takes isValid() as its judge; isValid() is itself held by the good and malformed
 * tables and by the comparison with composeBookId(). CheckCharacterTable supplies IDs by index for
 * that comparison, and its numbering is checked on its own.
 */
#include "checker/bookidchecker.h"
#include "checker/showntext.h"
#include "tests/support/workedexamples.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

// The fields a good ID decodes to, from the inputs the window took.
BookIdFields fieldsOf(const WorkedExample &example)
{
    // The year comes as text and the serial as a letter: "12" becomes 12, and a to z become 0 to
    // 25. The other three are only narrowed to a byte.
    return {quint8(example.century), quint8(QByteArray(example.year).toInt()),
            quint8(example.month), quint8(example.day), quint8(example.serial[0] - 'a')};
}

QByteArray withoutDash(const QByteArray &displayed)
{
    // Leaves out index 2: Tf-12929a becomes Tf12929a. It expects the dashed form, since it would
    // cut a digit from the other.
    return displayed.left(2) + displayed.mid(3);
}

bool isBlank(char c)
{
    // A view of a literal ends before its closing NUL, so a NUL byte is not a blank here.
    return QByteArrayView(" \t\r\n\v\f").contains(c);
}

// Joins the suggestions in the order given, so a comparison with the result checks the ranking
// too. No suggestions give an empty text.
QByteArray texts(const BookIdChecker::Suggestions &suggestions)
{
    QByteArrayList list;
    for (const BookIdChecker::Suggestion &suggestion : suggestions)
        list += suggestion.id.view().toByteArray();
    return list.join(' ');
}

// Takes the text by value, so the caller's ID stays as it was. The index counts bytes from 0,
// whereas the positions in problems count characters from 1.
QByteArray withByte(QByteArray text, int index, char byte)
{
    text[index] = byte;
    return text;
}

} // namespace

// The slots run in the order they are declared. Those ending in _data are no tests of their own:
// each fills the table for the slot that follows it, and anyBytesGetAnAnswer() has none because it
// makes its own input.
class BookIdCheckerTest : public QObject
{
    Q_OBJECT

private slots:
    void goodIds_data();
    void goodIds();
    void malformed_data();
    void malformed();
    void everySingleErrorIsCaught_data();
    void everySingleErrorIsCaught();
    void suggestionsAreEveryValidNeighbour_data();
    void suggestionsAreEveryValidNeighbour();
    void charactersAllowedNowhereNearAreAnsweredAlike_data();
    void charactersAllowedNowhereNearAreAnsweredAlike();
    void pastedDashesAreMended_data();
    void pastedDashesAreMended();
    void invisibleCharactersAreNamed_data();
    void invisibleCharactersAreNamed();
    void ranking_data();
    void ranking();
    void textFollowsComposition_data();
    void textFollowsComposition();
    void tableNumbersEveryIdOnce_data();
    void tableNumbersEveryIdOnce();
    void anyBytesGetAnAnswer();

private:
    // One checker is shared by all rows and slots, so an answer must not depend on what was
    // checked before.
    BookIdChecker m_checker;
};

void BookIdCheckerTest::goodIds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<BookIdFields>("fields");
    // Each example is tried in three forms with the same fields expected: neither the dash nor
    // blanks around the ID may change what it decodes to.
    for (const WorkedExample &example : workedExamples) {
        const QByteArray displayed(example.displayed);
        const BookIdFields fields = fieldsOf(example);
        QTest::addRow("%s", example.displayed) << displayed << fields;
        QTest::addRow("%s without dash", example.displayed) << withoutDash(displayed) << fields;
        QTest::addRow("%s between blanks", example.displayed) << " \t" + displayed + " \r\n"
                                                              << fields;
    }
}

void BookIdCheckerTest::goodIds()
{
    QFETCH(QByteArray, text);
    QFETCH(BookIdFields, fields);

    const BookIdChecker::Result result = m_checker.check(text);
    QVERIFY(result.good);
    QVERIFY(result.problems.isEmpty());
    QVERIFY(result.suggestions.isEmpty());
    // This has to come before the next line: it leaves the test when there are no fields, which
    // keeps the dereference from reading an empty optional.
    QVERIFY(result.fields.has_value());
    QVERIFY(*result.fields == fields);
    QVERIFY(m_checker.isValid(text));
}

// Messages are compared byte for byte, so a change of wording in the checker has to be made here
// too. Positions count characters from 1, after blanks around the text are dropped; 0 means that
// no single place is at fault, as with a wrong length.
void BookIdCheckerTest::malformed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("message");

    // Shared endings of several messages, kept as QByteArray so that a literal can be put before
    // them with +.
    const QByteArray lengths =
        "; an ID has 9 characters (like Tf-12929a) or 8 without the dash (like Tf12929a)";
    const QByteArray months = "1-9 for January to September, a-c for October to December";
    QTest::newRow("empty") << QByteArray() << 0 << QByteArray("empty: no ID");
    QTest::newRow("only blanks") << QByteArray(" \t ") << 0 << QByteArray("empty: no ID");
    QTest::newRow("one character") << QByteArray("h") << 0 << "has 1 character" + lengths;
    QTest::newRow("too short") << QByteArray("hf-1210") << 0 << "has 7 characters" + lengths;
    QTest::newRow("too long") << QByteArray("hf-12101aa") << 0 << "has 10 characters" + lengths;
    // The e acute takes two bytes but counts as one character, so the length is accepted and the
    // fault is found in place 9, where the serial letter belongs.
    QTest::newRow("9 characters in 10 bytes")
        << QByteArray("hf-12101\xc3\xa9") << 9
        << QByteArray("character 9 '\xc3\xa9' is not a serial letter: a-z");
    // Eight characters would be right without a dash, so the dash itself, in place 3, is reported
    // and not the length.
    QTest::newRow("dash but 8 characters")
        << QByteArray("hf-1210a") << 3
        << QByteArray("has a dash but only 8 characters; with the dash an ID has 9 (like "
                      "Tf-12929a), without it 8 (like Tf12929a)");
    QTest::newRow("check character l")
        << QByteArray("lf-12101a") << 1
        << QByteArray("character 1 'l' is not a check character: those are the letters a-z "
                      "and A-Z except l, o, I, L and O");
    QTest::newRow("check character O")
        << QByteArray("Of12101a") << 1
        << QByteArray("character 1 'O' is not a check character: those are the letters a-z "
                      "and A-Z except l, o, I, L and O");
    QTest::newRow("check character a digit")
        << QByteArray("7f-12101a") << 1
        << QByteArray("character 1 '7' is not a check character: those are the letters a-z "
                      "and A-Z except l, o, I, L and O");
    QTest::newRow("century k")
        << QByteArray("hk-12101a") << 2
        << QByteArray("character 2 'k' is not a century letter: a-j for the years 1500 to 2499");
    QTest::newRow("century uppercase")
        << QByteArray("hF12101a") << 2
        << QByteArray("character 2 'F' is uppercase: century letters are lowercase, a-j for "
                      "the years 1500 to 2499");
    QTest::newRow("no dash in 9 characters")
        << QByteArray("hf_12101a") << 3
        << QByteArray("character 3 '_' should be '-' (or leave the dash out: 8 characters)");
    QTest::newRow("year letter")
        << QByteArray("hf-1o101a") << 5
        << QByteArray("character 5 'o' is not a digit: the year has two digits, 00 to 99");
    // Without the dash everything after the century letter moves down by one: the year starts at
    // character 3 here, at character 4 in the dashed form.
    QTest::newRow("year letter without dash")
        << QByteArray("hfO2101a") << 3
        << QByteArray("character 3 'O' is not a digit: the year has two digits, 00 to 99");
    QTest::newRow("month 0") << QByteArray("hf-12001a") << 6
                             << "character 6 '0' is not a month code: " + months;
    QTest::newRow("month d") << QByteArray("hf-12d01a") << 6
                             << "character 6 'd' is not a month code: " + months;
    QTest::newRow("month uppercase")
        << QByteArray("hf12A01a") << 5
        << "character 5 'A' is uppercase: month codes are lowercase, " + months;
    // Both day digits are allowed on their own, so the day is judged as a whole and the position
    // is that of its first digit.
    QTest::newRow("day 00") << QByteArray("hf-12100a") << 7
                            << QByteArray("day 00 does not exist: days run from 01 to 39");
    QTest::newRow("day 40") << QByteArray("hf-12140a") << 7
                            << QByteArray("day 40 is above 39: days run from 01 to 39");
    // The same fault as day 40, but the day starts at character 6 when there is no dash.
    QTest::newRow("day 92 without dash")
        << QByteArray("hf12192a") << 6 << QByteArray("day 92 is above 39: days run from 01 to 39");
    QTest::newRow("day tens letter")
        << QByteArray("hf-121x1a") << 7
        << QByteArray("character 7 'x' is not a digit: the day has two digits, 01 to 39");
    // Place 7 is the second digit of the day here, while in the row above, with a dash, it is the
    // first.
    QTest::newRow("day units letter")
        << QByteArray("hf1210xa") << 7
        << QByteArray("character 7 'x' is not a digit: the day has two digits, 01 to 39");
    QTest::newRow("serial uppercase")
        << QByteArray("hf-12101A") << 9
        << QByteArray("character 9 'A' is uppercase: serial letters are lowercase, a-z");
    QTest::newRow("serial digit") << QByteArray("hf121011") << 8
                                  << QByteArray("character 8 '1' is not a serial letter: a-z");
    // withByte() sets the NUL because a QByteArray made from a literal would end there. Index 5 is
    // character 6, and the byte is shown as an escape.
    QTest::newRow("NUL byte") << withByte("hf-12101a", 5, '\0') << 6
                              << "character 6 '\\x00' is not a month code: " + months;
    // FF can begin no UTF-8 character; it is counted as one character of its own and shown in hex.
    QTest::newRow("invalid UTF-8") << QByteArray("hf-12101\xff") << 9
                                   << QByteArray("character 9 '\\xFF' is not a serial letter: a-z");
    QTest::newRow("blank inside") << QByteArray("hf-1 101a") << 5
                                  << QByteArray("character 5 ' ' is not a digit: the year "
                                                "has two digits, 00 to 99");
    QTest::newRow("escape, a control character")
        << withByte("hf-12101a", 5, '\x1B') << 6
        << "character 6 '\\x1B' is not a month code: " + months;
    // C2 85 is one character, so the text has 5 + 1 + 3 = 9 and passes the length check. The
    // literal is split so that the escape does not take in the 0 and 1 after it.
    QTest::newRow("C1 control, counted as one character")
        << QByteArray("hf-12\xC2\x85"
                      "01a")
        << 6 << "character 6 '\\xC2\\x85' is not a month code: " + months;
    // Three bytes, one character: the text still counts 9, and the dash is named instead of being
    // quoted, because it looks so much like the right one.
    QTest::newRow("en dash") << QByteArray("Tf\xE2\x80\x93"
                                           "12929a")
                             << 3
                             << QByteArray("character 3 is an en dash (U+2013), not the plain "
                                           "dash '-'");
    QTest::newRow("minus sign") << QByteArray("Tf\xE2\x88\x92"
                                              "12929a")
                                << 3
                                << QByteArray("character 3 is a minus sign (U+2212), not the "
                                              "plain dash '-'");
    QTest::newRow("non-breaking hyphen")
        << QByteArray("Tf\xE2\x80\x91"
                      "12929a")
        << 3 << QByteArray("character 3 is a non-breaking hyphen (U+2011), not the plain dash '-'");
    // The leading blank is not counted: the dash is still character 3.
    QTest::newRow("pasted dash between blanks")
        << QByteArray(" Tf\xE2\x80\x93"
                      "12929a\r\n")
        << 3 << QByteArray("character 3 is an en dash (U+2013), not the plain dash '-'");
    // A lone 96 is no valid UTF-8, so the message names the byte and its encoding instead of a
    // code point.
    QTest::newRow("Windows-1252 en dash") << QByteArray("Tf\x96"
                                                        "12929a")
                                          << 3
                                          << QByteArray("character 3 is an en dash (byte 0x96 "
                                                        "in Windows-1252), not the plain dash '-'");
    // Only the byte 96 is taken for a pasted dash; 97 gets the ordinary message for a wrong
    // character in place 3.
    QTest::newRow("other Windows-1252 dash is not taken for a dash")
        << QByteArray("Tf\x97"
                      "12929a")
        << 3
        << QByteArray("character 3 '\\x97' should be '-' (or leave the dash out: 8 characters)");
    // The text is 9 bytes long, the length of a dashed ID, but has 8 characters. Counting bytes
    // would let it through to the checks of single places.
    QTest::newRow("e acute in 8 characters with a dash")
        << QByteArray("Tf-1292\xC3\xA9") << 3
        << QByteArray("has a dash but only 8 characters; with the dash an ID has 9 (like "
                      "Tf-12929a), without it 8 (like Tf12929a)");
    QTest::newRow("em dash is not taken for a dash")
        << QByteArray("Tf\xE2\x80\x94"
                      "12929a")
        << 3
        << QByteArray("character 3 '\xE2\x80\x94' should be '-' (or leave the dash out: 8 "
                      "characters)");
    // 11 bytes, 10 characters: the message has to give the second number.
    QTest::newRow("length in characters, not bytes")
        << QByteArray("Tf-12929a\xC3\xA9") << 0 << "has 10 characters" + lengths;
    // The check character is compared once all places are well formed. The fault is put at
    // character 1 although the mistake may be elsewhere, here in the serial letter.
    QTest::newRow("wrong check character")
        << QByteArray("Tf-12929b") << 1 << QByteArray("the check character should be U, not T");
    QTest::newRow("wrong check character without dash")
        << QByteArray("hf12101b") << 1 << QByteArray("the check character should be i, not h");
}

void BookIdCheckerTest::malformed()
{
    QFETCH(QByteArray, text);
    QFETCH(int, position);
    QFETCH(QByteArray, message);

    const BookIdChecker::Result result = m_checker.check(text);
    QVERIFY(!result.good);
    QVERIFY(!m_checker.isValid(text));
    // Just one problem is expected, even where a text would have more than one thing wrong.
    QCOMPARE(result.problems.size(), 1);
    QCOMPARE(result.problems.first().position, position);
    QCOMPARE(result.problems.first().message, message);
}

void BookIdCheckerTest::everySingleErrorIsCaught_data()
{
    QTest::addColumn<QByteArray>("id");
    for (const WorkedExample &example : workedExamples) {
        QTest::addRow("%s", example.displayed) << QByteArray(example.displayed);
        // Both forms are mistyped, and the expected suggestion keeps the form of the ID it came
        // from.
        QTest::addRow("%s without dash", example.displayed) << withoutDash(example.displayed);
    }
}

// Every byte in every place, and every swap of two different neighbours:
// each is refused, and the ID it came from is offered. Blanks are left out
// only at the ends, where they are taken as blanks around the ID.
void BookIdCheckerTest::everySingleErrorIsCaught()
{
    QFETCH(QByteArray, id);

    // Misses are gathered and compared with an empty list at the end, so a failure shows all of
    // them and not just the first.
    QByteArrayList missed;
    int made = 0;
    // Runs one mistyped text through check(). Being refused is not enough: the very ID it was made
    // from must be among the suggestions, wherever it ranks.
    const auto expectCaught = [&](const QByteArray &mistyped) {
        ++made;
        const BookIdChecker::Result result = m_checker.check(mistyped);
        const bool offered =
            std::any_of(result.suggestions.begin(), result.suggestions.end(),
                        [&](const BookIdChecker::Suggestion &s) { return s.id.view() == id; });
        // Percent encoding keeps control bytes and broken UTF-8 readable in the failure message.
        if (result.good || !offered)
            missed += mistyped.toPercentEncoding() + " offers " + texts(result.suggestions);
    };
    for (int position = 0; position < id.size(); ++position) {
        // A blank put over the first or last character would be trimmed away and leave a text one
        // character short, which is another mistake than a wrong character.
        const bool atEnd = position == 0 || position == id.size() - 1;
        for (int byte = 0; byte < 256; ++byte) {
            // The cast to char matters: bytes from 128 up are negative where char is signed, and
            // must be compared in the same type as the ID's characters.
            if (char(byte) != id[position] && !(atEnd && isBlank(char(byte))))
                expectCaught(withByte(id, position, char(byte)));
        }
    }
    for (int position = 0; position + 1 < id.size(); ++position) {
        QByteArray swapped = id;
        std::swap(swapped[position], swapped[position + 1]);
        // Two equal neighbours swapped give the good ID again, which must not be expected to fail.
        if (swapped != id)
            expectCaught(swapped);
    }
    QCOMPARE(missed, QByteArrayList());
    // Guards against loops that try too little. For Tf-12929a, 9 places with 255 other bytes, less
    // 6 blanks at either end, make 2283, and 8 swaps bring it to 2291; the bound is 2040.
    QVERIFY(made > 255 * (id.size() - 1));
}

void BookIdCheckerTest::suggestionsAreEveryValidNeighbour_data()
{
    everySingleErrorIsCaught_data();
}

// The suggestions, found by reasoning about which places can change, are
// exactly what trying every visible character in every place finds.
void BookIdCheckerTest::suggestionsAreEveryValidNeighbour()
{
    QFETCH(QByteArray, id);

    // Visits each text one step away: another visible character in one place, or two unequal
    // neighbours swapped. A substitution changes one place and a swap two, so no text is visited
    // twice and the results need no removal of duplicates.
    const auto neighbours = [&](const QByteArray &text, const auto &visit) {
        for (int position = 0; position < text.size(); ++position) {
            // From '!' to '~' are 94 characters, which leaves 93 others for each place. Blanks and
            // bytes above 126 are left out, since no valid ID holds them.
            for (char c = '!'; c <= '~'; ++c) {
                if (c != text[position])
                    visit(withByte(text, position, c));
            }
        }
        for (int position = 0; position + 1 < text.size(); ++position) {
            QByteArray swapped = text;
            std::swap(swapped[position], swapped[position + 1]);
            if (swapped != text)
                visit(swapped);
        }
    };
    // Reused for all calls, so collectSuggestions() has to replace the contents: anything left
    // from the call before would show up as a surplus suggestion.
    BookIdChecker::Suggestions suggestions;
    neighbours(id, [&](const QByteArray &mistyped) {
        // A failed QVERIFY or QCOMPARE inside a lambda leaves only the lambda. Without this check
        // the walk would go on and report the same fault many times over.
        if (QTest::currentTestFailed())
            return;
        QByteArrayList expected;
        // A dashed ID has up to 9 * 93 + 8 = 845 neighbours, and each of those is searched in the
        // same way, so this makes up to about 714,000 calls of isValid() for one ID.
        neighbours(mistyped, [&](const QByteArray &candidate) {
            if (m_checker.isValid(candidate))
                expected += candidate;
        });
        // The return value must be false here, as a text one step from a good ID is not good
        // itself.
        QVERIFY(!m_checker.collectSuggestions(mistyped, suggestions));
        QByteArrayList found;
        for (const BookIdChecker::Suggestion &suggestion : suggestions)
            found += suggestion.id.view().toByteArray();
        // Ranking is tested elsewhere; sorting both lists compares just which IDs were found.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        QCOMPARE(found, expected);
    });
}

void BookIdCheckerTest::charactersAllowedNowhereNearAreAnsweredAlike_data()
{
    everySingleErrorIsCaught_data();
}

// A character allowed neither in its place nor beside it can only be
// replaced, so which one it is changes no suggestion; the exhaustive count
// relies on that to check such characters once per place.
void BookIdCheckerTest::charactersAllowedNowhereNearAreAnsweredAlike()
{
    QFETCH(QByteArray, id);

    // The length tells the form: 9 characters with the dash, 8 without. allowedAt() needs it
    // because the same position means different things in each.
    const bool withDash = id.size() == 9;
    BookIdChecker::Suggestions suggestions;
    for (int position = 0; position < id.size(); ++position) {
        QByteArrayList answers;
        for (char c = '!'; c <= '~'; ++c) {
            // The places on both sides count too, because a swap moves a character by one place: a
            // character allowed next door might be mended that way. The bounds checks keep the
            // first and last place from asking beyond the ID.
            const bool nearby =
                m_checker.allowedAt(position, withDash, c) ||
                (position > 0 && m_checker.allowedAt(position - 1, withDash, c)) ||
                (position + 1 < id.size() && m_checker.allowedAt(position + 1, withDash, c));
            if (nearby)
                continue;
            QVERIFY(!m_checker.collectSuggestions(withByte(id, position, c), suggestions));
            QByteArrayList found;
            for (const BookIdChecker::Suggestion &suggestion : suggestions)
                found += suggestion.id.view().toByteArray();
            // Sorted before joining, so that two answers with the same IDs make the same text
            // whatever their ranking.
            std::sort(found.begin(), found.end());
            answers += found.join(' ');
        }
        // Makes sure that enough characters were tried for the comparison to mean something, and
        // that first() below has an element to return.
        QVERIFY2(answers.size() > 20, QByteArray::number(position).constData());
        // All answers are equal exactly when the first one occurs as often as there are answers.
        QCOMPARE(answers.count(answers.first()), answers.size());
    }
}

void BookIdCheckerTest::pastedDashesAreMended_data()
{
    QTest::addColumn<QByteArray>("pasted");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("id");
    // Each dash as its bytes, with the name the message gives it. The last is a single byte and no
    // valid UTF-8, the others are three bytes each.
    const std::pair<QByteArray, QByteArray> dashes[] = {
        {"\xE2\x80\x93", "an en dash (U+2013)"},
        {"\xE2\x88\x92", "a minus sign (U+2212)"},
        {"\xE2\x80\x91", "a non-breaking hyphen (U+2011)"},
        {"\x96", "an en dash (byte 0x96 in Windows-1252)"}};
    for (const WorkedExample &example : workedExamples) {
        const QByteArray displayed(example.displayed);
        for (const auto &[bytes, name] : dashes) {
            // The bytes take the place of the plain dash at index 2, so everything else about the
            // ID stays good.
            QTest::addRow("%s, %s", example.displayed, name.constData())
                << displayed.left(2) + bytes + displayed.mid(3) << name << displayed;
        }
    }
}

// A good ID with its dash pasted from a word processor is refused, the dash
// named, and the ID it stands for offered alone.
void BookIdCheckerTest::pastedDashesAreMended()
{
    QFETCH(QByteArray, pasted);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, id);

    const BookIdChecker::Result result = m_checker.check(pasted);
    QVERIFY(!result.good);
    QVERIFY(!m_checker.isValid(pasted));
    QCOMPARE(result.problems.size(), 1);
    QCOMPARE(result.problems.first().position, 3);
    QCOMPARE(result.problems.first().message,
             "character 3 is " + name + ", not the plain dash '-'");
    // Comparing the joined text checks that the mended ID is the only suggestion, not merely the
    // first.
    QCOMPARE(texts(result.suggestions), id);
    // The static function gives the mended text itself, with the plain dash put in.
    QCOMPARE(BookIdChecker::withPastedDashMended(pasted), id);
}

void BookIdCheckerTest::invisibleCharactersAreNamed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("problems");
    QTest::addColumn<QByteArray>("suggestions");

    // The ID has 9 characters, so the space after it is character 10: places are counted in the
    // text as it was given, invisible character included.
    QTest::newRow("a zero-width space after a good ID")
        << QByteArray("pf-62125n\xE2\x80\x8B")
        << QByteArrayList{"character 10 is a zero-width space (U+200B), which cannot be seen"}
        << QByteArray("pf-62125n");
    // The soft hyphen falls inside the year and month part; taking it out joins the two halves to
    // a good ID again.
    QTest::newRow("a soft hyphen inside")
        << QByteArray("Ff-77\xC2\xAD"
                      "129i")
        << QByteArrayList{"character 6 is a soft hyphen (U+00AD), which cannot be seen"}
        << QByteArray("Ff-77129i");
    // The line break is character 9 and is counted, since the invisible character after it keeps
    // it from being at the end. Once that is gone the break is at the end and is dropped, or no ID
    // could be offered.
    QTest::newRow("a zero-width space after a line break, after an ID without its dash")
        << QByteArray("hf12101a\n\xE2\x80\x8B")
        << QByteArrayList{"character 10 is a zero-width space (U+200B), which cannot be seen"}
        << QByteArray("hf12101a");
    // With the mark at the start, the first letter of the ID is character 2, and the dash stays
    // absent from the suggestion as it was from the text.
    QTest::newRow("a byte order mark before an ID without its dash")
        << QByteArray("\xEF\xBB\xBFhf12101a")
        << QByteArrayList{"character 1 is a byte order mark (U+FEFF), which cannot be seen"}
        << QByteArray("hf12101a");
    // One problem is expected for both characters, but both have to be taken out to reach the ID
    // that is offered.
    QTest::newRow("two: a joiner and a right-to-left override, the first named")
        << QByteArray("Tf\xE2\x80\x8D-12929\xE2\x80\xAE"
                      "a")
        << QByteArrayList{"character 3 is a zero-width joiner (U+200D), which cannot be seen"}
        << QByteArray("Tf-12929a");
    // Two problems, in this order: the invisible character first, then what is wrong with the text
    // without it. The suggestions are those for that text, the same as for Tf-12929b in the
    // ranking table.
    QTest::newRow("an invisible character in a bad ID, and what else is wrong")
        << QByteArray("Tf-12929b\xE2\x81\xA0")
        << QByteArrayList{"character 10 is a word joiner (U+2060), which cannot be seen",
                          "the check character should be U, not T"}
        << QByteArray("Uf-12929b Tf-17929b Tf-12921b Tf-12929a");
    // Without the word joiner, the stray bytes around it would read as a
    // pop directional isolate (U+2069), which the text does not hold: they
    // stay three characters.
    QTest::newRow("stray bytes around an invisible character")
        << QByteArray("Tf-12929a\xE2\xE2\x81\xA0\x81\xA9")
        << QByteArrayList{"character 11 is a word joiner (U+2060), which cannot be seen",
                          "has 12 characters; an ID has 9 characters (like Tf-12929a) or 8 "
                          "without the dash (like Tf12929a)"}
        << QByteArray();
}

// An ID that holds an invisible character is bad, never good: the character
// is named, and the ID without it offered when that one is good.
void BookIdCheckerTest::invisibleCharactersAreNamed()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, problems);
    QFETCH(QByteArray, suggestions);

    const BookIdChecker::Result result = m_checker.check(text);
    QVERIFY(!result.good);
    QVERIFY(!m_checker.isValid(text));
    // All three ways to ask must refuse the text; a caller that wants only the fields must not get
    // them either.
    QVERIFY(!m_checker.goodFields(text));
    QByteArrayList messages;
    for (const BookIdChecker::Problem &problem : result.problems)
        messages += problem.message;
    // The lists are compared whole, so a missing problem, a surplus one and a wrong order all
    // fail.
    QCOMPARE(messages, problems);
    QCOMPARE(texts(result.suggestions), suggestions);
}

void BookIdCheckerTest::ranking_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("suggestions");
    // Day 10 swapped gives day 01. The swap comes first, then the replacements in character 1 and
    // character 2.
    QTest::newRow("swap of the day digits first")
        << QByteArray("hf-12110a") << QByteArray("hf-12101a qf-12110a hd-12110a");
    QTest::newRow("swap without dash first")
        << QByteArray("hf12110a") << QByteArray("hf12101a qf12110a hd12110a");
    // The swap is put first here as well, although it touches the first two letters and replacing
    // the first letter alone also gives a valid ID.
    QTest::newRow("swap of check and century letters first")
        << QByteArray("fh-12101a") << QByteArray("hf-12101a qh-12101a fh-10101a");
    // The replaced character is the last one, yet it leads: v and u are easily taken for each
    // other, whereas T D to E in place 1 and 2 to 7 in place 5 are plain changes.
    QTest::newRow("look-alike v for u before earlier plain substitutions")
        << QByteArray("Df-12101v") << QByteArray("Df-12101u Ef-12101v Df-17101v");
    // The look-alike n for h is in place 1 and the plain change in place 9, so both rules agree on
    // this order.
    QTest::newRow("look-alike n for h")
        << QByteArray("nf-12101a") << QByteArray("hf-12101a nf-12101f");
    // The places changed are 1, 5, 8 and 9, in rising order.
    QTest::newRow("plain substitutions from left to right")
        << QByteArray("Tf-12929b") << QByteArray("Uf-12929b Tf-17929b Tf-12921b Tf-12929a");
    // Day 92 cannot exist. Swapping its digits gives day 29 and a matching check character, and no
    // replacement of a single character does.
    QTest::newRow("mended by swap only") << QByteArray("Tf-12992a") << QByteArray("Tf-12929a");
    QTest::newRow("nothing one step away") << QByteArray("hf-12140a") << QByteArray();
    // Swapping the month 0 with the 2 after it would read as month 2 and day 00. That must not be
    // offered, whatever its check character.
    QTest::newRow("a swap into day 00 is no ID")
        << QByteArray("af-12020a") << QByteArray("af-12c20a");
    QTest::newRow("a swap into day 00 of the first century is no ID")
        << QByteArray("ga-00010a") << QByteArray();
    QTest::newRow("pasted dash: the ID it stands for") << QByteArray("Tf\xE2\x80\x93"
                                                                     "12929a")
                                                       << QByteArray("Tf-12929a");
    // The text is two steps from the ID, a wrong dash and a swap. The dash is mended first and the
    // suggestions are then looked for from there.
    QTest::newRow("pasted dash and a swap: the mended ID's suggestions")
        << QByteArray("Tf\xE2\x88\x92"
                      "12992a")
        << QByteArray("Tf-12929a");
    // The same four suggestions, in the same order, as for Tf-12929b with its plain dash.
    QTest::newRow("pasted dash and a wrong check character")
        << QByteArray("Tf\xE2\x80\x91"
                      "12929b")
        << QByteArray("Uf-12929b Tf-17929b Tf-12921b Tf-12929a");
    QTest::newRow("Windows-1252 en dash and a swap") << QByteArray("Tf\x96"
                                                                   "12992a")
                                                     << QByteArray("Tf-12929a");
    // A mended dash alone is no reason to offer anything: what is left is hf-12140a, which has no
    // valid neighbour.
    QTest::newRow("pasted dash, nothing one step away") << QByteArray("hf\xE2\x80\x93"
                                                                      "12140a")
                                                        << QByteArray();
}

void BookIdCheckerTest::ranking()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, suggestions);

    const BookIdChecker::Result result = m_checker.check(text);
    QVERIFY(!result.good);
    // texts() keeps the order, so this compares the ranking and not just the set.
    QCOMPARE(texts(result.suggestions), suggestions);
}

void BookIdCheckerTest::textFollowsComposition_data()
{
    QTest::addColumn<int>("index");
    // Both ends and a spread of IDs between, a prime step apart.
    for (int index = 0; index < CheckCharacterTable::size; index += 99991)
        QTest::addRow("ID %d", index) << index;
    // The steps end at 121 * 99991 = 12098911, so the last index, 12167999, needs a row of its
    // own.
    QTest::newRow("last ID") << CheckCharacterTable::size - 1;
}

void BookIdCheckerTest::textFollowsComposition()
{
    QFETCH(int, index);

    // The table gives the fields, composeBookId() builds the ID from them on its own path, and the
    // checker's texts must agree with it in both forms.
    const BookIdFields fields = CheckCharacterTable::fieldsAt(index);
    const BookId id = composeBookId(fields.inputs(), checkAlphabet, 47);
    QCOMPARE(m_checker.textOf(fields, true).view(), id.displayed().toLatin1());
    QCOMPARE(m_checker.textOf(fields, false).view(), id.clipboardText().toLatin1());
    QVERIFY(m_checker.isValid(id.displayed().toLatin1()));
    QVERIFY(m_checker.check(id.clipboardText().toLatin1()).good);
    // goodFields() returns an optional; an empty one is unequal to any fields, so this also fails
    // when the ID is refused.
    QVERIFY(m_checker.goodFields(id.displayed().toLatin1()) == fields);
    QVERIFY(m_checker.goodFields(id.clipboardText().toLatin1()) == fields);
    // The check character is the only one that may not vary alone.
    for (const char wrong : checkAlphabet.toLatin1()) {
        // The right letter is skipped. Each of the others is put before the same rest of the ID
        // and must be refused.
        if (wrong != id.checkCharacter.at(0).toLatin1())
            QVERIFY(!m_checker.goodFields(wrong + id.idString.toLatin1()));
    }
}

void BookIdCheckerTest::tableNumbersEveryIdOnce_data()
{
    QTest::addColumn<BookIdFields>("fields");
    QTest::addColumn<int>("index");
    // The fields are century, year, month, day and serial. Month and serial count from 0 and the
    // day from 1, so the very first ID has day 1.
    QTest::newRow("first") << BookIdFields{15, 0, 0, 1, 0} << 0;
    QTest::newRow("next serial") << BookIdFields{15, 0, 0, 1, 1} << 1;
    // The serial runs fastest, with 26 letters to a day; 39 days make a month, 12 months a year
    // and 100 years a century.
    QTest::newRow("next day") << BookIdFields{15, 0, 0, 2, 0} << 26;
    QTest::newRow("next month") << BookIdFields{15, 0, 1, 1, 0} << 26 * 39;
    QTest::newRow("next year") << BookIdFields{15, 1, 0, 1, 0} << 26 * 39 * 12;
    QTest::newRow("next century") << BookIdFields{16, 0, 0, 1, 0} << 26 * 39 * 12 * 100;
    // 25 + 26 * (38 + 39 * (11 + 12 * (99 + 100 * 9))) = 12167999, one less than the size, so the
    // numbering leaves no gap at the end.
    QTest::newRow("last") << BookIdFields{24, 99, 11, 39, 25} << 12168000 - 1;
}

void BookIdCheckerTest::tableNumbersEveryIdOnce()
{
    QFETCH(BookIdFields, fields);
    QFETCH(int, index);

    // 26 * 39 * 12 * 100 * 10 centuries, from 15 to 24.
    QCOMPARE(CheckCharacterTable::size, 12168000);
    // Both directions are checked on the same pair, so indexOf() and fieldsAt() have to undo each
    // other.
    QCOMPARE(CheckCharacterTable::indexOf(fields), index);
    QVERIFY(CheckCharacterTable::fieldsAt(index) == fields);
}

// Random bytes, biased towards the characters of IDs so that many come close
// to one: every answer is consistent and every suggestion is valid.
void BookIdCheckerTest::anyBytesGetAnAnswer()
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(61);
    const QByteArray idCharacters =
        "-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 12, which takes in the empty text, both good lengths and texts too
        // short or too long.
        const int length = random.bounded(13);
        QByteArray text(length, '\0');
        for (char &c : text) {
            // One character in four is any byte at all, blanks and parts of UTF-8 included; the
            // others come from the characters of IDs.
            c = random.bounded(4) == 0 ? char(random.bounded(256))
                                       : idCharacters[random.bounded(int(idCharacters.size()))];
        }
        const BookIdChecker::Result result = m_checker.check(text);
        // isValid() and check() must agree on each text, and there must be problems exactly when
        // the text is not good.
        QCOMPARE(result.good, m_checker.isValid(text));
        QCOMPARE(result.problems.isEmpty(), result.good);
        // The text is trimmed here for goodFields(), while check() and isValid() are given it with
        // its blanks.
        const std::optional<BookIdFields> fields =
            m_checker.goodFields(BookIdChecker::trimmed(text));
        QCOMPARE(fields.has_value(), result.good);
        // An empty optional passes, as the line above has already tied its being empty to a bad
        // text.
        QVERIFY(!fields || fields == result.fields);
        // Empty when there is no pasted dash to mend, which the next step uses to choose the text
        // to measure.
        const QByteArray mended = BookIdChecker::withPastedDashMended(BookIdChecker::trimmed(text));
        // A replacement or a swap keeps the number of characters, so a suggestion is as long as
        // the text it was found from: the mended one if there is one, else the trimmed one.
        // Counting characters and not bytes matters, because a replaced character may take several
        // bytes.
        const qsizetype suggestedLength = ShownText::characterCount(
            mended.isEmpty() ? BookIdChecker::trimmed(text) : QByteArrayView(mended));
        for (const BookIdChecker::Suggestion &suggestion : result.suggestions) {
            // A suggestion has to pass the same check as any typed ID.
            QVERIFY(m_checker.isValid(suggestion.id.view()));
            QCOMPARE(suggestion.id.length, suggestedLength);
        }
    }
}

QTEST_GUILESS_MAIN(BookIdCheckerTest)
#include "tst_bookidchecker.moc"
