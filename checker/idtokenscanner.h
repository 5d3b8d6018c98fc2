#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <functional>
#include <vector>

// Finds the words shaped like a book ID in any text: a word of 8 letters and
// digits, or of 9 with a dash as its third character, whose first two
// characters include a letter and whose last six include at least three
// digits. An en dash, minus sign or non-breaking hyphen in UTF-8, as a word
// processor puts in, stands in for the dash, and so does the byte 0x96, the
// en dash of Windows-1252 (never valid UTF-8 after a letter or digit). A word
// is bounded by anything but an ASCII letter or digit, so "LMV318-Tf-12929a"
// holds the ID "Tf-12929a". An invisible character (ShownText::invisibleSize)
// in a word or next to it is part of it, and counts for nothing in its shape,
// so that an ID with a zero-width space in it is found, to be told bad. A
// CR, an LF and a CR LF each end a line (LineEnds). The text may come in
// pieces of any size, with
// lines of any length, and hold any bytes.
//
// One pass over the bytes with a table of character classes: memory stays
// at one piece whatever the lines, and nothing is allocated per word.
class IdTokenScanner
{
public:
    using Found = std::function<void(qint64 line, QByteArrayView token)>;

    // A scanner of short texts alone (one cell) may take smaller pieces.
    explicit IdTokenScanner(Found found, qsizetype pieceSize = 64 * 1024);

    void feed(QByteArrayView bytes);
    // The same for bytes the caller knows to hold nothing but ASCII, in
    // which no invisible character can stand: they are scanned faster.
    void feed(QByteArrayView bytes, bool ascii);
    // The text has ended; a word at its very end is looked at now.
    void finish();

    // Whether any ID-shaped word has been found so far.
    bool foundAny() const { return m_foundAny; }

private:
    qsizetype scan(qsizetype size, bool ended);
    template <bool mayHoldInvisibles> qsizetype scanBuffer(qsizetype size, bool ended);
    qsizetype dashLengthAt(qsizetype at, qsizetype size) const;
    bool isIdShaped(qsizetype start, qsizetype dataStart) const;
    bool holdsMaybeInvisible(qsizetype from, qsizetype to) const;
    const unsigned char *scanWithInvisibles(const unsigned char *start, const unsigned char *end);
    static const unsigned char *pastWord(const unsigned char *at, const unsigned char *end);
    void report(qsizetype start, qsizetype length)
    {
        m_foundAny = true;
        m_found(m_line, QByteArrayView(m_buffer.data() + start, length));
    }

    Found m_found;
    qsizetype m_pieceSize;
    // The piece being scanned, after the few bytes of the last one that may
    // still start a word (m_kept of them).
    std::vector<char> m_buffer;
    qsizetype m_kept = 0;
    bool m_inWord = false;   // the last piece ended inside a word already passed over
    bool m_keptAscii = true; // the bytes kept hold nothing but ASCII
    bool m_ascii = true;     // nor do those of the buffer being scanned
    qint64 m_line = 1;
    char m_before = 0; // the last byte before the buffer, for a CR LF cut in two
    bool m_foundAny = false;
};
