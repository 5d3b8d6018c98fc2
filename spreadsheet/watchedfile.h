#pragma once

#include "spreadsheet/spreadsheetprogress.h"

#include <QFile>

// A flat spreadsheet file read as its progress is watched: asked, before
// each piece, whether to stop, and told the bytes read of the file's size.
class WatchedFile : public QFile
{
public:
    WatchedFile(const QString &name, const SpreadsheetProgress &progress);

    // Whether a read was refused as a stop was asked for.
    bool stopped() const { return m_stopped; }

protected:
    qint64 readData(char *data, qint64 size) override;

private:
    SpreadsheetProgress m_progress;
    bool m_stopped = false;
    qint64 m_read = 0;
};
