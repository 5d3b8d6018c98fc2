#pragma once

#include "checker/checkcharactertable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVarLengthArray>

#include <array>
#include <optional>

// Checks book IDs read back from bookplates and catalogues: whether one is
// valid, what exactly is wrong with it if not, and which valid IDs one
// mistyped character or one swap of neighbours away it may have been.
// IDs are taken as bytes, so any input can be checked; positions and lengths
// count characters as ShownText does, and only the ASCII characters of an ID
// can make it valid.
class BookIdChecker
{
public:
    // The characters of one ID as it was written: 9 with the dash
    // ("Tf-12929a"), 8 without it ("Tf12929a").
    struct IdText
    {
        std::array<char, 9> characters{};
        quint8 length = 0;

        QByteArrayView view() const { return {characters.data(), length}; }
        friend bool operator==(const IdText &, const IdText &) = default;
    };

    // How a suggestion differs from the text read, in order of likelihood.
    enum class Edit { Swap, LookAlike, Substitution };

    struct Suggestion
    {
        IdText id;
        Edit edit = Edit::Substitution;
        quint8 position = 0; // first character that differs, counted from 1
    };
    // No ID has more than 9 + 8 neighbours one edit away, so this never allocates.
    using Suggestions = QVarLengthArray<Suggestion, 24>;

    struct Problem
    {
        int position = 0; // the character concerned, counted from 1; 0 for the whole text
        QByteArray message;
    };

    struct Result
    {
        bool good = false;
        // The values read, whenever every character after the check character is well formed.
        std::optional<BookIdFields> fields;
        QList<Problem> problems;
        Suggestions suggestions; // most likely first
    };

    BookIdChecker();

    // The full diagnosis of one ID; blanks around it are ignored. A dash
    // pasted from a word processor is named, and the text is then diagnosed
    // as with its dash mended; so is an invisible character, and the text
    // diagnosed without it.
    Result check(QByteArrayView text);

    bool isValid(QByteArrayView text);

    // The values of text when it is a good ID, with or without its dash and
    // with no blanks around; nothing otherwise. Reads the characters once and
    // computes the check character from them, allocating nothing: the
    // common case of a scan.
    std::optional<BookIdFields> goodFields(QByteArrayView text) const;

    // Collects every valid ID one substituted character or one swap of
    // neighbours away from text, unordered, and returns false; returns true
    // without collecting when text is itself valid. Fast enough to be run on
    // every mistyping of every ID.
    bool collectSuggestions(QByteArrayView text, Suggestions &suggestions);

    // Most likely first: swapped neighbours, then look-alike characters, then
    // any other substitution; within each, from left to right.
    void rank(Suggestions &suggestions) const;

    // True for two characters that are easily misread for each other.
    bool looksAlike(char a, char b) const
    {
        return uchar(a) < 128 && uchar(b) < 128 && m_lookAlike[uchar(a)][uchar(b)];
    }

    // True when c may stand at position (from 0) of an ID with or without the dash.
    bool allowedAt(int position, bool withDash, char c) const;

    // The ID of valid values, with or without its dash.
    IdText textOf(const BookIdFields &fields, bool withDash);

    // Keeps a table of every check character, for a count that asks for each
    // many times; composeCheckCharacters then fills it.
    void keepCheckCharacters() { m_table.keep(); }
    // Composes the check characters of IDs first to last - 1 ahead of use.
    // Threads may compose disjoint ranges at the same time; a checker only
    // reads when checking, so threads may share it.
    void composeCheckCharacters(int first, int last) { m_table.composeRange(first, last); }

    // "century 20, year 12 (2012), September, day 29, serial a"
    QByteArray decoded(const BookIdFields &fields) const;
    // The same, appended to out without a new allocation once out has room.
    void appendDecoded(QByteArray &out, const BookIdFields &fields) const;

    // "an en dash (U+2013)" for the UTF-8 of a character a word processor puts
    // in place of a typed '-', or for the en dash of Windows-1252 (byte 0x96);
    // empty for anything else.
    static QByteArray pastedDashName(QByteArrayView bytes);
    // The ID meant by text with a pasted dash in the dash's place, its dash
    // mended; empty when text has none there.
    static QByteArray withPastedDashMended(QByteArrayView text);

    static QByteArrayView trimmed(QByteArrayView text);
    // "has N characters; ..." or, for a text not kept, "has N bytes; ...".
    static QByteArray wrongLengthMessage(qint64 length, bool inCharacters);

private:
    enum Slot {
        CheckSlot,
        CenturySlot,
        DashSlot,
        YearTensSlot,
        YearUnitsSlot,
        MonthSlot,
        DayTensSlot,
        DayUnitsSlot,
        SerialSlot,
        SlotCount
    };
    using Values = std::array<int, SlotCount>;
    struct Reading;

    // -1 for the dash of an ID without one
    static constexpr int positionOf(int slot, bool withDash)
    {
        return withDash || slot < DashSlot ? slot : slot == DashSlot ? -1 : slot - 1;
    }
    static constexpr int slotAt(int position, bool withDash)
    {
        return withDash || position < DashSlot ? position : position + 1;
    }
    void learnLayout();
    void learnLookAlikes();
    // Stands for a character that is not ASCII while an ID is read.
    static constexpr char notAscii = char(0x80);
    bool read(QByteArrayView text, Reading &reading) const;
    bool readCharacters(QByteArrayView text, Reading &reading) const;
    Result checkPastedDash(QByteArrayView text, const QByteArray &mended);
    Result checkInvisible(QByteArrayView text);
    Result checkVisible(QByteArrayView text);
    static QByteArray withoutJoining(QByteArrayView character);
    char checkCharacterAt(int index) const { return m_table.checkCharacterAt(index); }
    static BookIdFields fieldsOf(const Values &values);
    void substituteAt(const Reading &reading, int slot, Suggestions &suggestions);
    void swapNeighbours(const Reading &reading, Suggestions &suggestions);
    void addSubstitution(const Reading &reading, int position, char replacement,
                         Suggestions &suggestions) const;
    QList<Problem> problemsOf(const Reading &reading) const;
    Problem badCharacter(const Reading &reading, int slot) const;
    QByteArray valueRanges(int slot) const;

    CheckCharacterTable m_table;
    // Per slot: the value each byte stands for there, or -1; and the character showing each value.
    std::array<std::array<qint8, 256>, SlotCount> m_valueOf{};
    std::array<QByteArray, SlotCount> m_shown;
    std::array<std::array<bool, 128>, 128> m_lookAlike{};
    QByteArray m_lettersNeverCheck; // "l, o, I, L and O"
    std::array<QByteArray, CheckCharacterTable::months> m_monthNames;
};
