#pragma once

#include <QByteArray>
#include <QtGlobal>

// The memory a spreadsheet's text may hold at once, counted by what holds
// it (a shared string, a cell of the row being read, a merge) rather than by
// the size of the file, as a few bytes of XML can stand for many strings or
// much text. What is taken for the row is given back once it is handed on.
class MemoryBudget
{
public:
    explicit MemoryBudget(qint64 cap) : m_cap(cap) {}

    // False, taking nothing, when bytes more would pass the cap.
    bool take(qint64 bytes);
    void giveBack(qint64 bytes) { m_held -= bytes; }
    bool fits(qint64 bytes) const { return bytes <= m_cap - m_held; }

    qint64 held() const { return m_held; }
    // The most held at once, for tests to hold the count to the cap.
    qint64 peak() const { return m_peak; }
    // What a file that passes the cap is told.
    QByteArray exceededMessage() const;

private:
    qint64 m_cap;
    qint64 m_held = 0;
    qint64 m_peak = 0;
};
