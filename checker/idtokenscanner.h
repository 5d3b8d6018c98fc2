#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// Finds the words shaped like a book ID in any text: a word of 8 letters and
// digits, or of 9 with a dash as its third character, whose first two
// characters include a letter and whose last six include at least three
// digits. An en dash, minus sign or non-breaking hyphen in UTF-8, as a word
// processor puts in, stands in for the dash. A word is bounded by anything
// but an ASCII letter or digit, so "LMV318-Tf-12929a" holds the ID
// "Tf-12929a". The text may come in pieces of any size, with lines of any
// length, and hold any bytes.
class IdTokenScanner
{
public:
    using Found = std::function<void(qint64 line, QByteArrayView token)>;

    explicit IdTokenScanner(Found found);

    void feed(QByteArrayView bytes);
    // The text has ended; a last line without a line break is scanned now.
    void finish();

private:
    void scanPending(bool lineEnded);
    qsizetype tokenLengthAt(qsizetype start, bool lineEnded) const;

    Found m_found;
    // Bytes of the current line not yet scanned. Of a long line only the
    // tail that may still start a word is kept, with one byte before it.
    QByteArray m_pending;
    qsizetype m_next = 0; // index in m_pending of the next possible start
    qint64 m_line = 1;
};
