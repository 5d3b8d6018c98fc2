// Fuzz target for the checking of book IDs read back from bookplates and
// catalogues: any bytes are diagnosed without a fault, and what is said of
// them holds, pasted dashes and characters that cannot be seen included. The same bytes are also
// scanned as a text file, whole and in two pieces, which must find the same IDs on the same lines.
#include "bookid/bookid.h"
#include "bookid/bookidfields.h"
#include "checker/bookidchecker.h"
#include "checker/idtokenscanner.h"
#include "checker/showntext.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void broken(const char *property)
{
    std::fprintf(stderr, "broken: %s\n", property);
    std::abort();
}

// One byte per character, as the checker counts them: a character that is
// not ASCII as a byte that no ID holds.
QByteArray perCharacter(QByteArrayView text)
{
    QByteArray out;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype size = ShownText::characterSize(text.sliced(at));
        out += size == 1 && uchar(text[at]) < 0x80 ? text[at] : '\x80';
        at += size;
    }
    return out;
}

// The text without the characters that cannot be seen in it. Unless
// joinable, a stray lead byte stays a character of its own, never joining the
// bytes after it, as the checker sees the text.
QByteArray withoutInvisibles(QByteArrayView text, bool joinable = true)
{
    QByteArray seen;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype hidden = ShownText::invisibleSize(text.sliced(at));
        const qsizetype size = hidden > 0 ? hidden : ShownText::characterSize(text.sliced(at));
        const bool strayLead = size == 1 && uchar(text[at]) >= 0xC0;
        if (hidden == 0)
            seen += strayLead && !joinable ? QByteArrayView("\xEF\xBF\xBD") : text.sliced(at, size);
        at += size;
    }
    return seen;
}

bool holdsInvisible(QByteArrayView text)
{
    for (qsizetype at = 0; at < text.size(); at += ShownText::characterSize(text.sliced(at))) {
        if (ShownText::invisibleSize(text.sliced(at)) > 0)
            return true;
    }
    return false;
}

// Whether b is a one substitution or one swap of neighbours away from a,
// counted in characters.
bool oneEditApart(QByteArrayView text, QByteArrayView b)
{
    const QByteArray a = perCharacter(text);
    if (a.size() != b.size())
        return false;
    std::vector<qsizetype> differing;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            differing.push_back(i);
    }
    if (differing.size() == 1)
        return true;
    return differing.size() == 2 && differing[1] == differing[0] + 1 &&
           a[differing[0]] == b[differing[1]] && a[differing[1]] == b[differing[0]];
}

void checkPastedDash(BookIdChecker &checker, const BookIdChecker::Result &result,
                     const QByteArray &mended);

void checkDiagnosis(BookIdChecker &checker, QByteArrayView text)
{
    const BookIdChecker::Result result = checker.check(text);
    if (result.good != checker.isValid(text))
        broken("check and isValid agree");
    const QByteArrayView id = BookIdChecker::trimmed(text);
    if (checker.goodFields(id) != (result.good ? result.fields : std::nullopt))
        broken("the quick check of a good ID agrees with the full one");
    if (result.good) {
        if (!result.fields || !result.problems.isEmpty() || !result.suggestions.isEmpty())
            broken("a good ID is decoded, with no problem and no suggestion");
        const bool withDash = id.size() == 9;
        if (checker.textOf(*result.fields, withDash).view() != id)
            broken("a good ID is the ID of the values it decodes to");
        const BookId composed = composeBookId(result.fields->inputs(), checkAlphabet, 47);
        const QString expected = withDash ? composed.displayed() : composed.clipboardText();
        if (expected.toLatin1() != id.toByteArray())
            broken("a good ID is what the window composes for its values");
        return;
    }
    if (result.problems.isEmpty())
        broken("a bad ID has a problem named");
    // A character that cannot be seen is named first, and the text is then
    // diagnosed without it: the ID it hides is suggested, or what that one
    // gets.
    const QByteArray shown = withoutInvisibles(id, false);
    const bool hidden = holdsInvisible(id);
    const QByteArray seen = BookIdChecker::trimmed(shown).toByteArray();
    if (hidden && !result.problems.first().message.endsWith("which cannot be seen"))
        broken("a character that cannot be seen is named first");
    const QByteArray mended = BookIdChecker::withPastedDashMended(seen);
    for (const BookIdChecker::Suggestion &suggestion : result.suggestions) {
        if (!checker.isValid(suggestion.id.view()))
            broken("every suggestion is a valid ID");
        // A pasted dash stands for the dash: mending it is the one edit, or
        // suggestions are one edit away from the mended ID.
        const bool near = (hidden && suggestion.id.view() == seen) ||
                          (mended.isEmpty() ? oneEditApart(seen, suggestion.id.view())
                                            : suggestion.id.view() == mended ||
                                                  oneEditApart(mended, suggestion.id.view()));
        if (!near)
            broken("every suggestion is one edit away");
    }
    if (!mended.isEmpty() && !hidden)
        checkPastedDash(checker, result, mended);
}

// A pasted dash is named first, and the mended ID is suggested when good;
// otherwise the mended ID's own suggestions are given.
void checkPastedDash(BookIdChecker &checker, const BookIdChecker::Result &result,
                     const QByteArray &mended)
{
    if (result.problems.first().position != 3)
        broken("a pasted dash is named as character 3");
    const BookIdChecker::Result ofMended = checker.check(mended);
    QByteArrayList expected{mended};
    if (!ofMended.good) {
        expected.clear();
        for (const BookIdChecker::Suggestion &suggestion : ofMended.suggestions)
            expected += suggestion.id.view().toByteArray();
    }
    QByteArrayList given;
    for (const BookIdChecker::Suggestion &suggestion : result.suggestions)
        given += suggestion.id.view().toByteArray();
    if (given != expected)
        broken("a pasted dash is suggested mended, or the mended ID's suggestions are given");
}

using Found = std::vector<std::pair<qint64, QByteArray>>;

Found scan(QByteArrayView text, qsizetype split)
{
    Found found;
    IdTokenScanner scanner([&found](qint64 line, QByteArrayView token) {
        found.emplace_back(line, token.toByteArray());
    });
    scanner.feed(text.first(split));
    scanner.feed(text.sliced(split));
    scanner.finish();
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static BookIdChecker checker;
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    checkDiagnosis(checker, input);

    const Found whole = scan(input, input.size());
    if (scan(input, input.size() / 2) != whole)
        broken("a text scanned in two pieces gives what it gives whole");
    for (const auto &[line, token] : whole) {
        const QByteArray seen = withoutInvisibles(token);
        const bool shaped = seen.size() == 8 || seen.size() == 9 ||
                            !BookIdChecker::withPastedDashMended(seen).isEmpty();
        if (line < 1 || !shaped)
            broken("a found word is shaped like an ID, on a line counted from 1");
        checkDiagnosis(checker, token);
    }
    return 0;
}
