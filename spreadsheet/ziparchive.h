#pragma once

#include "spreadsheet/spreadsheetprogress.h"

#include <QByteArray>
#include <QIODevice>

#include <memory>

struct zip;
struct zip_file;

// A zip archive read through libzip, with caps against hostile archives: on
// the number of entries, and on the bytes inflated from all its entries
// together, counted as they are inflated rather than taken from what the
// archive declares.
class ZipArchive
{
public:
    struct Limits
    {
        qint64 inflatedBytes = 0;
        qint64 entries = 0;
    };
    // An entry read a second time, only to look ahead, is capped on its own
    // rather than counted with the rest.
    enum class Counting { Counted, Alone };

    explicit ZipArchive(Limits limits);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // False, with error() set, when the file is no zip archive, cannot be
    // read or holds more entries than the cap.
    bool open(const QByteArray &path);
    bool contains(const QByteArray &name) const;
    // The inflated bytes of an entry, read on demand; null, with error()
    // set, when there is no such entry or it cannot be opened. error() then
    // tells what went wrong inflating it.
    std::unique_ptr<QIODevice> entry(const QByteArray &name, Counting counting = Counting::Counted);

    QByteArray error() const { return m_error; }
    // Whether open failed as the file is no zip archive, or a broken one.
    bool notZip() const { return m_notZip; }
    // Whether reading stopped at the cap on inflated bytes.
    bool inflatedCapHit() const { return m_inflatedCapHit; }
    qint64 inflatedCap() const { return m_limits.inflatedBytes; }

    // Watches every read of an entry: a stop fails it, with error() set to
    // SpreadsheetProgress::stoppedError.
    void setProgress(const SpreadsheetProgress &progress) { m_progress = progress; }

private:
    class Entry;
    struct Close
    {
        void operator()(zip *archive) const;
    };

    Limits m_limits;
    std::unique_ptr<zip, Close> m_archive;
    qint64 m_inflated = 0;
    qint64 m_declared = 0; // the inflated size of all entries, as the archive says
    SpreadsheetProgress m_progress;
    bool m_inflatedCapHit = false;
    bool m_notZip = false;
    QByteArray m_error;
};
