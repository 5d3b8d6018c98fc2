/*
 * Checks a book's ID slot by slot and against its check character, names what is wrong and
 * proposes IDs one edit away that would fit. The constructor learns from composeBookId which
 * characters each slot allows, and reading and wording both rest on those tables. check() trims
 * the text, deals first with invisible characters, then with a pasted dash, and has read() split
 * the rest into slots and sum up its number in the check character table. problemsOf() words the
 * faults of such a Reading, while collectSuggestions() tries substitutions and swaps by moving
 * that number. goodFields() is a separate, shorter path that neither trims nor explains.
 */
#include "checker/bookidchecker.h"

#include "checker/showntext.h"

#include <QLocale>

#include <algorithm>

namespace {

// Value 0 of the century slot stands for this century, so the years an ID can show start at 1500.
constexpr int firstCentury = 15;

// Characters that are easily misread for each other on a handwritten or
// printed bookplate: digits and the letters they resemble, letters whose
// capital has the same shape, and a few lowercase pairs.
const char *const lookAlikeGroups[] = {"0OoDQ", "1lIiJj7", "2Zz", "5Ss", "6bG", "8B", "9gq", "uvUV",
                                       "ceC",   "hn",      "kK",  "pP",  "wW",  "xX", "yY"};

bool isAscii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
}

QByteArray twoDigits(int value)
{
    return QByteArray::number(value).rightJustified(2, '0');
}

QByteArray dayRange()
{
    return twoDigits(1) + " to " + twoDigits(CheckCharacterTable::days);
}

// The character at position (from 0) of text, counted as ShownText counts.
QByteArrayView characterAt(QByteArrayView text, int position)
{
    // Characters differ in their number of bytes, so those before the position are stepped over
    // one by one. The text must hold more than position characters.
    qsizetype at = 0;
    for (int i = 0; i < position; ++i)
        at += ShownText::characterSize(text.sliced(at));
    return text.sliced(at, ShownText::characterSize(text.sliced(at)));
}

QByteArray monthName(int month)
{
    // Months count from 0 here and from 1 in QLocale. The C locale gives English names whatever
    // the user's own locale is.
    return QLocale::c().monthName(month + 1).toLatin1();
}

// How far one step of each slot's value moves an ID's number in the check
// character table, in the order of BookIdChecker::Slot; the check character
// and the dash are not part of the number.
constexpr std::array<int, 9> slotStride{0,
                                        CheckCharacterTable::centuryStride,
                                        0,
                                        10 * CheckCharacterTable::yearStride,
                                        CheckCharacterTable::yearStride,
                                        CheckCharacterTable::monthStride,
                                        10 * CheckCharacterTable::dayStride,
                                        CheckCharacterTable::dayStride,
                                        CheckCharacterTable::serialStride};

} // namespace

// An ID split into slots, as read() fills it in. It only points at the bytes it was read from, so
// it must not outlive them. A character that is not allowed does not stop the reading: it is
// marked in value, badSlots and badCount, so that problems and suggestions can be worked out from
// the same data.
struct BookIdChecker::Reading
{
    IdText text;            // each character that is not ASCII as a byte allowed nowhere
    QByteArrayView written; // the text as read, to show a character of
    bool withDash = false;
    Values value{};        // -1 where the character is not allowed
    unsigned badSlots = 0; // one bit per slot
    int badCount = 0;
    // The number of the values read in the check character table, a
    // character not allowed counting as value 0; candidates that change one
    // or two characters are found from it by stride, without decoding.
    int index = 0;

    int positionOf(int slot) const { return BookIdChecker::positionOf(slot, withDash); }
    int slotAt(int position) const { return BookIdChecker::slotAt(position, withDash); }
    // The dash slot has no position in an ID without a dash, so it may be asked for only when
    // withDash is set.
    char at(int slot) const { return text.characters[positionOf(slot)]; }
    // A digit that is not allowed has value -1, so this holds only when both digits were read and
    // are 0.
    bool dayZero() const { return value[DayTensSlot] == 0 && value[DayUnitsSlot] == 0; }
    // Everything after the check character can be decoded.
    bool dataWellFormed() const { return (badSlots & ~(1u << CheckSlot)) == 0 && !dayZero(); }
};

BookIdChecker::BookIdChecker()
{
    // slotStride is indexed by slot, so a new slot needs its stride there too.
    static_assert(slotStride.size() == SlotCount);
    learnLayout();
    learnLookAlikes();
    for (int month = 0; month < CheckCharacterTable::months; ++month)
        m_monthNames[month] = monthName(month);
}

// Learns from composeBookId which character shows each value in each place,
// so that reading an ID follows whatever composing writes.
void BookIdChecker::learnLayout()
{
    // A complete ID to start from: each call of learn changes one field of it and leaves the
    // others, so the character at the place looked at depends on that value alone.
    const BookIdFields sample{20, 12, 0, 1, 0};
    // Characters are appended in the order of their values, so the index in m_shown[slot] is the
    // value. For year tens, value 3 composes an ID of year 30 and takes the character at place 2
    // of "f-12929a" and its like.
    const auto learn = [&](int slot, int count, int idPosition, auto setValue) {
        for (int value = 0; value < count; ++value) {
            BookIdFields fields = sample;
            setValue(fields, value);
            const BookId id =
                composeBookId(fields.inputs(), checkAlphabet, quint8(checkAlphabet.size()));
            m_shown[slot] += id.idString.at(idPosition).toLatin1();
        }
    };
    // Positions in BookId::idString, which has no check character.
    learn(CenturySlot, CheckCharacterTable::centuries, 0,
          [](BookIdFields &f, int v) { f.century = quint8(firstCentury + v); });
    // The dash is a slot with a single value, 0, so that it can be read, substituted and swapped
    // like the others.
    learn(DashSlot, 1, 1, [](BookIdFields &, int) {});
    learn(YearTensSlot, 10, 2, [](BookIdFields &f, int v) { f.year = quint8(10 * v); });
    learn(YearUnitsSlot, 10, 3, [](BookIdFields &f, int v) { f.year = quint8(v); });
    learn(MonthSlot, CheckCharacterTable::months, 4,
          [](BookIdFields &f, int v) { f.month = quint8(v); });
    // Day 0 does not exist, so the tens are learned from days 1, 11, 21 and so on, and the units
    // below from days 10 to 19.
    learn(DayTensSlot, CheckCharacterTable::days / 10 + 1, 5,
          [](BookIdFields &f, int v) { f.day = quint8(10 * v + 1); });
    learn(DayUnitsSlot, 10, 6, [](BookIdFields &f, int v) { f.day = quint8(10 + v); });
    learn(SerialSlot, CheckCharacterTable::serials, 7,
          [](BookIdFields &f, int v) { f.serial = quint8(v); });
    m_shown[CheckSlot] = checkAlphabet.toLatin1();

    // Turns m_shown round, from character to value. The -1 for everything else is what reading
    // relies on to tell a character that is not allowed in the slot.
    for (int slot = 0; slot < SlotCount; ++slot) {
        m_valueOf[slot].fill(-1);
        for (int value = 0; value < m_shown[slot].size(); ++value)
            m_valueOf[slot][uchar(m_shown[slot][value])] = qint8(value);
    }

    // Collects the letters missing from the check alphabet for the message in badCharacter(), so
    // that the message follows the alphabet.
    QByteArrayList neverCheck;
    for (const char first : {'a', 'A'}) {
        for (char c = first; c < first + 26; ++c) {
            if (m_valueOf[CheckSlot][uchar(c)] < 0)
                neverCheck += QByteArray(1, c);
        }
    }
    // All but the last letter are joined by commas: x, y and Z would give "x, y and Z". A single
    // letter leaves this part empty and stands alone.
    m_lettersNeverCheck = neverCheck.mid(0, neverCheck.size() - 1).join(", ");
    if (neverCheck.size() > 1)
        m_lettersNeverCheck += " and ";
    m_lettersNeverCheck += neverCheck.value(neverCheck.size() - 1);
}

void BookIdChecker::learnLookAlikes()
{
    for (const char *group : lookAlikeGroups) {
        // Marks each pair in a group both ways, but no character with itself. Likeness does not
        // pass from group to group: '6' is like 'b' and '8' like 'B', yet 'b' and 'B' share no
        // group and are not alike.
        for (const char *a = group; *a; ++a) {
            for (const char *b = group; *b; ++b)
                m_lookAlike[uchar(*a)][uchar(*b)] = *a != *b;
        }
    }
}

bool BookIdChecker::allowedAt(int position, bool withDash, char c) const
{
    return m_valueOf[slotAt(position, withDash)][uchar(c)] >= 0;
}

QByteArray BookIdChecker::pastedDashName(QByteArrayView bytes)
{
    // An empty name means that the bytes are none of these dashes; withPastedDashMended() uses
    // that as its test. A new kind of dash added here is therefore mended as well.
    if (bytes == "\xE2\x80\x93")
        return "an en dash (U+2013)";
    if (bytes == "\xE2\x88\x92")
        return "a minus sign (U+2212)";
    if (bytes == "\xE2\x80\x91")
        return "a non-breaking hyphen (U+2011)";
    if (bytes == "\x96")
        return "an en dash (byte 0x96 in Windows-1252)";
    return {};
}

QByteArray BookIdChecker::withPastedDashMended(QByteArrayView text)
{
    const int dash = positionOf(DashSlot, true);
    // Only a text of 9 characters has a place for the dash. The test also makes sure that
    // characterAt() below finds a character there.
    if (ShownText::characterCount(text) != 9)
        return {};
    const QByteArrayView pasted = characterAt(text, dash);
    if (pastedDashName(pasted).isEmpty())
        return {};
    // pasted is a view into text, so the difference of the pointers is the dash's offset in bytes.
    // With an en dash in UTF-8, "Tf–12929a" has 11 bytes: the 3 from offset 2 are replaced by '-',
    // leaving 9.
    const qsizetype at = pasted.data() - text.data();
    return text.first(at).toByteArray() + '-' + text.sliced(at + pasted.size()).toByteArray();
}

QByteArrayView BookIdChecker::trimmed(QByteArrayView text)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    // Only a view is narrowed, nothing is copied. In a text of blanks alone, first reaches last
    // and the result is empty.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.sliced(first, last - first);
}

QByteArray BookIdChecker::wrongLengthMessage(qint64 length, bool inCharacters)
{
    const QByteArray unit = inCharacters ? "character" : "byte";
    return "has " + QByteArray::number(length) + ' ' + unit + (length == 1 ? "" : "s") +
           "; an ID has 9 characters (like Tf-12929a) or 8 without the dash (like Tf12929a)";
}

QByteArray BookIdChecker::decoded(const BookIdFields &fields) const
{
    QByteArray out;
    appendDecoded(out, fields);
    return out;
}

void BookIdChecker::appendDecoded(QByteArray &out, const BookIdFields &fields) const
{
    const auto number = [&out](int value, int digits) {
        char text[4];
        // Digits are filled in from the right, with leading zeros; the buffer limits digits to 4.
        // The fields 20, 12, 0, 1, 0 give "century 20, year 12 (2012), January, day 1, serial a".
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[i] = char('0' + value % 10);
        out.append(text, digits);
    };
    out.append("century ");
    number(fields.century, 2);
    out.append(", year ");
    number(fields.year, 2);
    out.append(" (");
    number(fields.century * 100 + fields.year, 4);
    out.append("), ");
    out.append(m_monthNames[fields.month]);
    out.append(", day ");
    number(fields.day, fields.day < 10 ? 1 : 2);
    out.append(", serial ");
    out.append(char('a' + fields.serial));
}

std::optional<BookIdFields> BookIdChecker::goodFields(QByteArrayView text) const
{
    // Sizes are in bytes and nothing is trimmed: one blank around an ID of 9 characters makes it
    // fail here.
    if (text.size() != 8 && text.size() != 9)
        return std::nullopt;
    const auto *characters = reinterpret_cast<const uchar *>(text.data());
    const int dash = text.size() == 9 ? 1 : 0;
    // Positions are taken from the form with the dash; without it, every slot after the dash
    // stands one place earlier. The year tens are at 3 in "Tf-12929a" and at 2 in "Tf12929a".
    const auto value = [&](int slot) {
        return m_valueOf[slot]
                        [characters[positionOf(slot, true) - (slot > DashSlot ? 1 - dash : 0)]];
    };
    const int check = value(CheckSlot);
    const int century = value(CenturySlot);
    const int yearTens = value(YearTensSlot);
    const int yearUnits = value(YearUnitsSlot);
    const int month = value(MonthSlot);
    const int dayTens = value(DayTensSlot);
    const int dayUnits = value(DayUnitsSlot);
    const int serial = value(SerialSlot);
    // A value of -1 has all its bits set, so the OR is negative as soon as one slot is not
    // allowed. The dash is asked for only when there is one, as its place holds a year digit
    // otherwise.
    if ((check | century | yearTens | yearUnits | month | dayTens | dayUnits | serial) < 0 ||
        (dash && value(DashSlot) < 0))
        return std::nullopt;
    const int year = 10 * yearTens + yearUnits;
    const int day = 10 * dayTens + dayUnits;
    const BookIdFields fields{quint8(firstCentury + century), quint8(year), quint8(month),
                              quint8(day), quint8(serial)};
    // Day 00 consists of two allowed digits, so it has to be refused here. The check slot's value
    // is the index of its character in the check alphabet, which is what checkPosition() is
    // compared with.
    if (day == 0 || fields.checkPosition(quint32(m_shown[CheckSlot].size())) != quint32(check))
        return std::nullopt;
    return fields;
}

BookIdFields BookIdChecker::fieldsOf(const Values &values)
{
    // The values must be those of a well-formed reading: a -1 would be taken into the sums and
    // give a wrong field without notice.
    BookIdFields fields;
    fields.century = quint8(firstCentury + values[CenturySlot]);
    fields.year = quint8(10 * values[YearTensSlot] + values[YearUnitsSlot]);
    fields.month = quint8(values[MonthSlot]);
    fields.day = quint8(10 * values[DayTensSlot] + values[DayUnitsSlot]);
    fields.serial = quint8(values[SerialSlot]);
    return fields;
}

BookIdChecker::IdText BookIdChecker::textOf(const BookIdFields &fields, bool withDash)
{
    // Takes the fields apart again, the reverse of fieldsOf(): day 29 becomes 2 and 9. The check
    // slot's 0 only fills the place until its character is known.
    const Values values{0,
                        fields.century - firstCentury,
                        0,
                        fields.year / 10,
                        fields.year % 10,
                        fields.month,
                        fields.day / 10,
                        fields.day % 10,
                        fields.serial};
    IdText text;
    text.length = withDash ? 9 : 8;
    for (int slot = 0; slot < SlotCount; ++slot) {
        const int position = positionOf(slot, withDash);
        // Without a dash, the dash slot has a negative position and is left out.
        if (position >= 0)
            text.characters[position] = m_shown[slot][values[slot]];
    }
    // Worked out from the fields, so the text always carries the check character that fits them.
    text.characters[positionOf(CheckSlot, withDash)] = m_table.checkCharacter(fields);
    return text;
}

// A character that is not ASCII can stand nowhere in an ID, so it is read as
// one byte that is allowed nowhere: positions count characters.
bool BookIdChecker::read(QByteArrayView text, Reading &reading) const
{
    reading.written = text;
    // In plain ASCII each byte is a character, so the usual ID needs no counting.
    if ((text.size() == 8 || text.size() == 9) && isAscii(text))
        return readCharacters(text, reading);
    constexpr qsizetype longestCharacter = 4;
    // 8 characters take at least 8 bytes and 9 take at most 36, so a text outside these limits
    // cannot be an ID and is not walked through.
    if (text.size() < 8 || text.size() > 9 * longestCharacter)
        return false;
    std::array<char, 9> characters{};
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size(); ++count) {
        const qsizetype size = ShownText::characterSize(text.sliced(at));
        // A tenth character would not fit the array, and no ID has one.
        if (count == qsizetype(characters.size()))
            return false;
        // "Tf-1é929a" has 10 bytes but 9 characters; the é becomes one notAscii, so the characters
        // after it keep their slots. A stray byte that is not UTF-8 becomes one too.
        characters[count] = size == 1 && uchar(text[at]) < 0x80 ? text[at] : notAscii;
        at += size;
    }
    return (count == 8 || count == 9) &&
           readCharacters(QByteArrayView(characters.data(), count), reading);
}

bool BookIdChecker::readCharacters(QByteArrayView text, Reading &reading) const
{
    reading.withDash = text.size() == 9;
    reading.text.length = quint8(text.size());
    reading.value.fill(0);
    reading.badSlots = 0;
    reading.badCount = 0;
    // Taking one day off at the start makes day 01 the first: for day 29 the digits add 2 * 10 + 9
    // day strides, which leaves 28.
    reading.index = -CheckCharacterTable::dayStride; // days count from 1
    for (int position = 0; position < text.size(); ++position) {
        const char c = text[position];
        const int slot = reading.slotAt(position);
        const int value = m_valueOf[slot][uchar(c)];
        reading.text.characters[position] = c;
        reading.value[slot] = value;
        if (value < 0) {
            reading.badSlots |= 1u << slot;
            ++reading.badCount;
        } else {
            // The check character and the dash have stride 0, so whatever stands there does not
            // move the index.
            reading.index += value * slotStride[slot];
        }
    }
    return true;
}

bool BookIdChecker::isValid(QByteArrayView text)
{
    Reading reading;
    // The index is looked up last because it means an ID's number only when every slot is allowed
    // and the day is not 00. With all other values 0, day 00 would leave it at minus one day
    // stride.
    return read(trimmed(text), reading) && reading.badCount == 0 && !reading.dayZero() &&
           checkCharacterAt(reading.index) == reading.at(CheckSlot);
}

bool BookIdChecker::collectSuggestions(QByteArrayView text, Suggestions &suggestions)
{
    // Cleared first, so the list never holds results of an earlier text. True means a good ID and
    // no suggestions; false with an empty list means a wrong length or that no single edit helps.
    suggestions.clear();
    Reading reading;
    if (!read(trimmed(text), reading))
        return false;
    if (reading.badCount == 0 && !reading.dayZero() &&
        checkCharacterAt(reading.index) == reading.at(CheckSlot))
        return true;
    // One substitution mends at most one character: with two wrong, none
    // helps; with one wrong, only replacing that one can.
    if (reading.badCount <= 1) {
        for (int slot = 0; slot < SlotCount; ++slot) {
            if (reading.badCount == 0 || reading.badSlots == 1u << slot)
                substituteAt(reading, slot, suggestions);
        }
    }
    // Tried even with two characters wrong, since one swap can mend both: in "Tf1-2929a" the '1'
    // and the '-' are each in the other's slot. swapNeighbours() itself passes over what it cannot
    // mend.
    swapNeighbours(reading, suggestions);
    return false;
}

// Every other character is allowed where it stands.
void BookIdChecker::substituteAt(const Reading &reading, int slot, Suggestions &suggestions)
{
    const int position = reading.positionOf(slot);
    if (position < 0)
        return;
    // Exactly one check character fits the other slots, so it is looked up rather than searched
    // for. That needs all the others to be allowed and a day other than 00.
    if (slot == CheckSlot) {
        if (!reading.dataWellFormed())
            return;
        const char expected = checkCharacterAt(reading.index);
        if (expected != reading.at(CheckSlot))
            addSubstitution(reading, position, expected, suggestions);
        return;
    }
    const QByteArray &shown = m_shown[slot];
    const char written = reading.text.characters[position];
    const char check = reading.at(CheckSlot);
    // Changing one slot moves the number by its stride for each step of value. To try year units 5
    // in place of 2, the lookup is 3 year strides further on; no ID is put together until one
    // fits.
    const int stride = slotStride[slot];
    // The index holds the current value, or 0 for a character not allowed.
    const int first = reading.index - std::max(reading.value[slot], 0) * stride;
    // Day 00 is the one combination of allowed characters that is no ID.
    const int zeroDayAt = slot == DayTensSlot    ? (reading.value[DayUnitsSlot] == 0 ? 0 : -1)
                          : slot == DayUnitsSlot ? (reading.value[DayTensSlot] == 0 ? 0 : -1)
                                                 : (reading.dayZero() ? -2 : -1);
    // zeroDayAt is the value that would make the day 00. In day 10 the units are 0, so tens value
    // 0 is passed over; -1 rules out nothing. At -2 the day is 00 already and this slot is not
    // part of it, so no change here can help.
    if (zeroDayAt == -2)
        return;
    // Each match is a candidate, so one slot may give several suggestions or none. The character
    // already there is left out, as it would change nothing.
    for (int value = 0; value < shown.size(); ++value) {
        if (shown[value] != written && value != zeroDayAt &&
            checkCharacterAt(first + value * stride) == check)
            addSubstitution(reading, position, shown[value], suggestions);
    }
}

void BookIdChecker::swapNeighbours(const Reading &reading, Suggestions &suggestions)
{
    const auto &text = reading.text.characters;
    for (int position = 0; position + 1 < reading.text.length; ++position) {
        const char left = text[position];
        const char right = text[position + 1];
        const int leftSlot = reading.slotAt(position);
        const int rightSlot = reading.slotAt(position + 1);
        // Swapping equal characters changes nothing, and a character not allowed outside the pair
        // would remain. With only the month wrong, just the two pairs that take in the month are
        // tried.
        if (left == right || (reading.badSlots & ~(1u << leftSlot | 1u << rightSlot)) != 0)
            continue;
        // Each character is looked up in the slot it would move to: what is allowed in one slot
        // may have no value, or another one, in the next.
        const int leftValue = m_valueOf[leftSlot][uchar(right)];
        const int rightValue = m_valueOf[rightSlot][uchar(left)];
        if (leftValue < 0 || rightValue < 0)
            continue;
        // The day as it would be after the swap, which may bring in one digit from the month or
        // the serial letter, or exchange the two.
        const int tens = leftSlot == DayTensSlot    ? leftValue
                         : rightSlot == DayTensSlot ? rightValue
                                                    : reading.value[DayTensSlot];
        const int units = leftSlot == DayUnitsSlot    ? leftValue
                          : rightSlot == DayUnitsSlot ? rightValue
                                                      : reading.value[DayUnitsSlot];
        if (tens == 0 && units == 0)
            continue;
        // Both slots move the number at once. For year 12 turned into 21, the tens go from 1 to 2
        // and the units from 2 to 1: 10 year strides forward and 1 back, 9 in all.
        const int index =
            reading.index +
            (leftValue - std::max(reading.value[leftSlot], 0)) * slotStride[leftSlot] +
            (rightValue - std::max(reading.value[rightSlot], 0)) * slotStride[rightSlot];
        // When the check character takes part, the one that moves into its slot is what the new
        // number must agree with.
        const char check = leftSlot == CheckSlot ? right : reading.at(CheckSlot);
        if (checkCharacterAt(index) != check)
            continue;
        Suggestion suggestion;
        suggestion.id = reading.text;
        std::swap(suggestion.id.characters[position], suggestion.id.characters[position + 1]);
        suggestion.edit = Edit::Swap;
        // Of the two characters swapped, the suggestion names the left one, counted from 1.
        suggestion.position = quint8(position + 1);
        suggestions.append(suggestion);
    }
}

void BookIdChecker::addSubstitution(const Reading &reading, int position, char replacement,
                                    Suggestions &suggestions) const
{
    Suggestion suggestion;
    suggestion.id = reading.text;
    suggestion.id.characters[position] = replacement;
    // The edit kind decides the place in rank(), so a likely misreading is kept apart from any
    // other change of one character.
    suggestion.edit = looksAlike(reading.text.characters[position], replacement)
                          ? Edit::LookAlike
                          : Edit::Substitution;
    suggestion.position = quint8(position + 1);
    suggestions.append(suggestion);
}

void BookIdChecker::rank(Suggestions &suggestions) const
{
    // The kind of edit counts first, in the order Edit declares its values, so reordering them
    // changes what is offered first. Position and text then settle the order within a kind.
    std::stable_sort(suggestions.begin(), suggestions.end(),
                     [](const Suggestion &a, const Suggestion &b) {
                         if (a.edit != b.edit)
                             return a.edit < b.edit;
                         if (a.position != b.position)
                             return a.position < b.position;
                         return a.id.characters < b.id.characters;
                     });
}

BookIdChecker::Result BookIdChecker::check(QByteArrayView input)
{
    const QByteArrayView text = trimmed(input);
    // checkInvisible() reports at least one problem whenever it finds an invisible character, so
    // an empty list means that there was none and the text can be checked as it is.
    if (const Result hidden = checkInvisible(text); !hidden.problems.isEmpty())
        return hidden;
    return checkVisible(text);
}

// The text as it is seen: invisible characters are taken out before, once.
BookIdChecker::Result BookIdChecker::checkVisible(QByteArrayView text)
{
    Result result;
    const QByteArray mended = withPastedDashMended(text);
    // A pasted dash is dealt with before reading, which would take it for a character allowed
    // nowhere. checkPastedDash() then runs the whole check on the mended text.
    if (!mended.isEmpty())
        return checkPastedDash(text, mended);
    Reading reading;
    if (text.isEmpty()) {
        result.problems.append({0, "empty: no ID"});
        return result;
    }
    // Reading fails over the length alone; characters not allowed are kept in the Reading for
    // problemsOf(). The empty text was answered before, with position 0 as there is no character
    // to point at.
    if (!read(text, reading)) {
        result.problems.append({0, wrongLengthMessage(ShownText::characterCount(text), true)});
        return result;
    }
    // The fields are set even when the check character is wrong, so a caller can still show what
    // the rest of the ID says.
    if (reading.dataWellFormed())
        result.fields = fieldsOf(reading.value);
    result.problems = problemsOf(reading);
    // The check character is judged only when nothing else is wrong: a character not allowed
    // counts as 0 in the index, and the check character expected from it would be misleading.
    if (result.problems.isEmpty()) {
        const char expected = checkCharacterAt(reading.index);
        const char written = reading.at(CheckSlot);
        if (expected == written) {
            result.good = true;
            return result;
        }
        result.problems.append({positionOf(CheckSlot, reading.withDash) + 1,
                                "the check character should be " + QByteArray(1, expected) +
                                    ", not " + QByteArray(1, written)});
    }
    // collectSuggestions() reads the text anew and leaves its list in the order of the slots,
    // swaps last, hence the ranking.
    collectSuggestions(text, result.suggestions);
    rank(result.suggestions);
    return result;
}

// A stray lead byte stays one character of its own once its neighbours are
// taken out: with the bytes that stood after an invisible character it would
// otherwise join into a character the text does not hold. Stray bytes below
// it are kept, as a pasted dash of Windows-1252 is one.
QByteArray BookIdChecker::withoutJoining(QByteArrayView character)
{
    if (character.size() == 1 && uchar(character.front()) >= 0xC0)
        return QByteArrayLiteral("\xEF\xBF\xBD");
    return character.toByteArray();
}

// An invisible character makes an ID look good where it is shown raw, and
// fails wherever it is compared: it is named, with the ID it hides if that
// is good. No problems when the text holds none.
BookIdChecker::Result BookIdChecker::checkInvisible(QByteArrayView text)
{
    // Plain ASCII ends here, control characters included; those are left to checkVisible().
    if (isAscii(text))
        return {};
    QByteArray seen;
    QByteArray name;
    int position = 0;
    int characters = 0;
    for (qsizetype at = 0; at < text.size(); ++characters) {
        const QByteArrayView rest = text.sliced(at);
        if (const qsizetype size = ShownText::invisibleSize(rest); size > 0) {
            // Only the first invisible character is named. Its position counts all characters of
            // the text: when it follows "Tf-1" it is character 5, while seen goes on to become
            // "Tf-12929a".
            if (name.isEmpty()) {
                name = ShownText::invisibleName(rest);
                position = characters + 1;
            }
            at += size;
            continue;
        }
        const qsizetype size = ShownText::characterSize(rest);
        seen += withoutJoining(rest.first(size));
        at += size;
    }
    if (name.isEmpty())
        return {};
    // Not checked for invisible characters again: bytes that stood around
    // one may join into another, which the text does not hold. Blanks that
    // stood before or after one are trimmed now, as around any ID.
    const QByteArrayView shown = trimmed(seen);
    Result result = checkVisible(shown);
    result.problems.prepend({position, "character " + QByteArray::number(position) + " is " + name +
                                           ", which cannot be seen"});
    // A good ID underneath does not make the text good, as it holds a character too many. The ID
    // seen is offered as the one suggestion instead.
    if (result.good) {
        result.good = false;
        Suggestion suggestion;
        // Good implies that the fields are set. It also implies plain ASCII, so the size in bytes
        // tells whether there is a dash.
        suggestion.id = textOf(*result.fields, shown.size() == 9);
        suggestion.edit = Edit::LookAlike;
        suggestion.position = quint8(position);
        result.suggestions.append(suggestion);
    }
    return result;
}

// The dash is one character, however many bytes it took, so the positions
// named after it hold for the text as read too.
BookIdChecker::Result BookIdChecker::checkPastedDash(QByteArrayView text, const QByteArray &mended)
{
    const int position = positionOf(DashSlot, true);
    // The mended text has a plain dash in that place, so it is not mended a second time. Whatever
    // else is wrong with it is reported after the dash, and its suggestions already carry the
    // plain one.
    Result result = check(mended);
    result.problems.prepend({position + 1, "character " + QByteArray::number(position + 1) +
                                               " is " +
                                               pastedDashName(characterAt(text, position)) +
                                               ", not the plain dash '-'"});
    // As the dash was the only fault, the mended ID becomes the single suggestion and the text as
    // written stays not good.
    if (result.good) {
        result.good = false;
        Suggestion suggestion;
        suggestion.id = textOf(*result.fields, true);
        suggestion.edit = Edit::LookAlike;
        suggestion.position = quint8(position + 1);
        result.suggestions.append(suggestion);
    }
    return result;
}

QList<BookIdChecker::Problem> BookIdChecker::problemsOf(const Reading &reading) const
{
    QList<Problem> problems;
    const int dashPosition = positionOf(DashSlot, true);
    // In "Tf-1292a" the dash falls on the slot of the year tens. It is told as a missing
    // character, and nothing more is reported because every slot after it is shifted.
    if (!reading.withDash && reading.text.characters[dashPosition] == '-') {
        // More likely a character went missing than the dash stands for a digit.
        problems.append({dashPosition + 1,
                         "has a dash but only 8 characters; with the dash an ID has 9 (like "
                         "Tf-12929a), without it 8 (like Tf12929a)"});
        return problems;
    }
    // Going by position puts the problems in reading order. Day 00 is told once, at its tens
    // digit, since neither digit is wrong alone.
    for (int position = 0; position < reading.text.length; ++position) {
        const int slot = reading.slotAt(position);
        if (reading.value[slot] < 0)
            problems.append(badCharacter(reading, slot));
        else if (slot == DayTensSlot && reading.dayZero())
            problems.append({position + 1, "day 00 does not exist: days run from " + dayRange()});
    }
    return problems;
}

BookIdChecker::Problem BookIdChecker::badCharacter(const Reading &reading, int slot) const
{
    const int position = reading.positionOf(slot);
    const char c = reading.text.characters[position];
    Problem problem{position + 1, "character " + QByteArray::number(position + 1) + " '" +
                                      ShownText::of(characterAt(reading.written, position)) + "'"};
    // The units of the day allow all ten digits, so their table serves as the test for a digit in
    // any slot.
    const bool isDigit = m_valueOf[DayUnitsSlot][uchar(c)] >= 0;
    const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : 0;
    // An 'F' in the century slot is told as uppercase because 'f' is allowed there; a capital
    // whose lowercase is not allowed either gets the general wording.
    const bool lowerAllowed = lower != 0 && m_valueOf[slot][uchar(lower)] >= 0;
    switch (slot) {
    case CheckSlot:
        problem.message += " is not a check character: those are the letters a-z and A-Z except " +
                           m_lettersNeverCheck;
        break;
    case CenturySlot:
        problem.message += lowerAllowed ? " is uppercase: century letters are lowercase, "
                                        : " is not a century letter: ";
        problem.message += valueRanges(slot);
        break;
    case DashSlot:
        problem.message += " should be '-' (or leave the dash out: 8 characters)";
        break;
    case YearTensSlot:
    case YearUnitsSlot:
        problem.message += " is not a digit: the year has two digits, 00 to 99";
        break;
    case MonthSlot:
        problem.message +=
            lowerAllowed ? " is uppercase: month codes are lowercase, " : " is not a month code: ";
        problem.message += valueRanges(slot);
        break;
    case DayTensSlot:
        // With a readable units digit the whole day can be named, so the message is replaced
        // rather than added to: a tens digit 7 that is not allowed before a 5 is told as day 75.
        // Otherwise only the single character is named.
        if (isDigit && reading.value[DayUnitsSlot] >= 0) {
            problem.message = "day " + QByteArray(1, c) + reading.at(DayUnitsSlot) + " is above " +
                              QByteArray::number(CheckCharacterTable::days) + ": days run from " +
                              dayRange();
        } else {
            problem.message += isDigit ? " is too large for a day: days run from "
                                       : " is not a digit: the day has two digits, ";
            problem.message += dayRange();
        }
        break;
    case DayUnitsSlot:
        problem.message += " is not a digit: the day has two digits, " + dayRange();
        break;
    case SerialSlot:
        problem.message += lowerAllowed ? " is uppercase: serial letters are lowercase, "
                                        : " is not a serial letter: ";
        problem.message += valueRanges(slot);
        break;
    }
    return problem;
}

// "1-9 for January to September, a-c for October to December"
QByteArray BookIdChecker::valueRanges(int slot) const
{
    const QByteArray &shown = m_shown[slot];
    QByteArrayList runs;
    int first = 0;
    // Runs one step past the last value so that the final run is closed too. Among the months '9'
    // is not followed by 'a' in character code, so values 0 to 8 close as "1-9" and 9 to 11 as
    // "a-c".
    for (int value = 1; value <= shown.size(); ++value) {
        if (value < shown.size() && shown[value] == shown[value - 1] + 1)
            continue;
        const int last = value - 1;
        QByteArray run(1, shown[first]);
        if (last > first)
            run += "-" + QByteArray(1, shown[last]);
        if (slot == MonthSlot) {
            run += " for " + monthName(first);
            if (last > first)
                run += " to " + monthName(last);
        } else if (slot == CenturySlot) {
            // A run of centuries ends with the last year of its last century: values 0 to 5 would
            // give the years 1500 to 2099.
            run += " for the years " + QByteArray::number((firstCentury + first) * 100) + " to " +
                   QByteArray::number((firstCentury + last) * 100 + 99);
        }
        runs += run;
        first = value;
    }
    return runs.join(", ");
}
