/*
 * Puts a stop check before, and a running byte count after, each read that QFile makes from the
 * disk.
 */
#include "spreadsheet/watchedfile.h"

WatchedFile::WatchedFile(const QString &name, const SpreadsheetProgress &progress)
    : QFile(name), m_progress(progress)
{}

qint64 WatchedFile::readData(char *data, qint64 size)
{
    if (m_progress.stop && m_progress.stop()) {
        // Kept apart because -1 alone does not tell a stop from a failed read.
        m_stopped = true;
        return -1;
    }
    const qint64 count = QFile::readData(data, size);
    if (count > 0)
        m_read += count;
    if (count > 0 && m_progress.report)
        m_progress.report(m_read, QFile::size());
    return count;
}
