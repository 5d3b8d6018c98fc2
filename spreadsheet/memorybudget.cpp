/*
 * Keeps a running total of bytes held and its highest value; a refused take changes neither, so it
 * needs no giving back.
 */
#include "spreadsheet/memorybudget.h"

#include <algorithm>

bool MemoryBudget::take(qint64 bytes)
{
    if (!fits(bytes))
        return false;
    m_held += bytes;
    m_peak = std::max(m_peak, m_held);
    return true;
}

QByteArray MemoryBudget::exceededMessage() const
{
    return "needs more than " + QByteArray::number(m_cap / (1024 * 1024)) +
           " MiB of memory for its shared strings and the cells of a row, the cap for a "
           "spreadsheet";
}
