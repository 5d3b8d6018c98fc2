#pragma once

#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <memory>

// Where a PDF goes. A regular file, or a name that is not there, is written
// to a temporary file beside it and renamed to it only at commit(), so that
// a run that makes nothing leaves it as it was. Anything else a name can
// hold (a FIFO, a character device, a socket) is written straight into,
// never replaced; "-" is standard output. A block device is never written.
class PdfOutput
{
public:
    using Stop = std::function<bool()>;

    // Asked while a FIFO waits for its reader or a write for room, so that
    // a wait can be left.
    explicit PdfOutput(Stop stop = {});
    ~PdfOutput();
    PdfOutput(const PdfOutput &) = delete;
    PdfOutput &operator=(const PdfOutput &) = delete;

    // False, with errorString() set, when it cannot be written, or stop
    // ended the wait for a FIFO's reader.
    bool open(const QString &name);
    QIODevice &device();
    // Whether the PDF goes straight into what the name holds, or standard
    // output, so that a PDF stopped halfway stays there.
    bool isDirect() const { return m_straight; }

    // False, with errorString() set, when a write failed: the temporary file
    // is then removed, and the name keeps what it held.
    bool commit();
    // Removes the temporary file; what went straight in stays.
    void cancel();

    // Whether a write has failed already.
    bool failed() const;
    QString errorString() const;
    // Whether a write failed as the disk, or the device, is full (ENOSPC).
    bool diskFull() const;

private:
    class Direct;

    bool openStraight(const QString &name, bool socket);

    Stop m_stop;
    QSaveFile m_file; // beside a regular file, renamed to it at commit()
    std::unique_ptr<Direct> m_writer;
    bool m_straight = false;
    QString m_error;
};
