/*
 * Gives a PDF a device that writes to a file descriptor and keeps the first error until the end.
 * open() picks the target: standard output, a FIFO, device or socket opened in place, or a
 * QSaveFile whose own handle is written to. device() needs an open() that returned true, as it
 * dereferences the writer made there. commit() asks that writer for a failure before the temporary
 * file may take the name.
 */
#include "plates/pdfoutput.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long a wait lasts before stop is asked again.
constexpr int pollMilliseconds = 100;

} // namespace

// A file descriptor written with write(2), waiting with poll(2) for room,
// and remembering the first error.
class PdfOutput::Direct : public QIODevice
{
public:
    Direct(int fd, bool owned, Stop stop) : m_fd(fd), m_owned(owned), m_stop(std::move(stop))
    {
        // Sets only QIODevice's own mode; the descriptor is open already.
        QIODevice::open(WriteOnly | Unbuffered);
    }
    ~Direct() override
    {
        // Only a descriptor made in openStraight() is closed here; standard output and the
        // QSaveFile's handle belong to others.
        if (m_owned)
            ::close(m_fd);
    }

    bool isSequential() const override { return true; }
    int failure() const { return m_errno; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 written = 0;
        // A short write goes on with the rest: of 10 bytes with 4 taken, the next call gets data +
        // 4 and 6. Once an error is kept, later calls write nothing and return -1.
        while (m_errno == 0 && written < size) {
            const ssize_t count = ::write(m_fd, data + written, size_t(size - written));
            if (count > 0) {
                written += count;
            } else if (count < 0 && errno != EINTR && errno != EAGAIN) {
                m_errno = errno;
            } else if (m_stop && m_stop()) {
                // EINTR by itself is retried and not kept, so as a kept error it means a stop, and
                // commit() fails for it as for a failed write.
                m_errno = EINTR;
            } else if (count < 0 && errno == EAGAIN) {
                pollfd room{m_fd, POLLOUT, 0};
                ::poll(&room, 1, pollMilliseconds);
            }
        }
        return m_errno == 0 ? written : -1;
    }

private:
    int m_fd;
    bool m_owned;
    Stop m_stop;
    int m_errno = 0;
};

PdfOutput::PdfOutput(Stop stop) : m_stop(std::move(stop)) {}

PdfOutput::~PdfOutput() = default;

bool PdfOutput::open(const QString &name)
{
    if (name == u"-") {
        m_straight = true;
        m_writer = std::make_unique<Direct>(STDOUT_FILENO, false, m_stop);
        return true;
    }
    struct stat status
    {
    };
    // stat() follows links, so a link to a FIFO counts as one. A name that is not there goes on to
    // the QSaveFile.
    if (::stat(QFile::encodeName(name).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISBLK(status.st_mode)) {
            m_error = QStringLiteral("a block device, which is never written");
            return false;
        }
        if (!S_ISDIR(status.st_mode))
            return openStraight(name, S_ISSOCK(status.st_mode));
    }
    m_file.setFileName(name);
    if (!m_file.open(QIODevice::WriteOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    // Written with write(2), not through QSaveFile's buffer, whose flush
    // loses the cause of a short write: a full disk would be "Unknown error".
    m_writer = std::make_unique<Direct>(m_file.handle(), false, m_stop);
    return true;
}

// A FIFO opens only once it has a reader; it is waited for, asking stop.
// A socket is connected to, as a stream.
bool PdfOutput::openStraight(const QString &name, bool socket)
{
    const QByteArray path = QFile::encodeName(name);
    int fd = -1;
    if (socket) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte must stay for the closing zero, which address{} has put there.
        if (size_t(path.size()) >= sizeof(address.sun_path)) {
            m_error = QStringLiteral("the socket's name is too long to connect to");
            return false;
        }
        std::copy(path.cbegin(), path.cend(), address.sun_path);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 &&
            ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            // Read before close(), which may change errno.
            m_error = qt_error_string(errno);
            ::close(fd);
            return false;
        }
    } else {
        for (;;) {
            // With O_NONBLOCK a FIFO without a reader fails with ENXIO instead of blocking, so
            // stop can be asked between tries. Later writes to a full FIFO then give EAGAIN, on
            // which Direct waits.
            fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0 || errno != ENXIO)
                break;
            if (m_stop && m_stop()) {
                m_error = QStringLiteral("stopped while waiting for a reader");
                return false;
            }
            ::poll(nullptr, 0, pollMilliseconds);
        }
    }
    if (fd < 0) {
        m_error = qt_error_string(errno);
        return false;
    }
    m_straight = true;
    m_writer = std::make_unique<Direct>(fd, true, m_stop);
    return true;
}

QIODevice &PdfOutput::device()
{
    return *m_writer;
}

bool PdfOutput::commit()
{
    // QSaveFile does not see errors of writes to its handle; without this check a PDF cut short
    // would replace the old file.
    if (failed()) {
        m_error = qt_error_string(m_writer->failure());
        cancel();
        return false;
    }
    if (m_straight || m_file.commit())
        return true;
    m_error = m_file.errorString();
    return false;
}

void PdfOutput::cancel()
{
    if (!m_straight)
        m_file.cancelWriting();
}

bool PdfOutput::failed() const
{
    return m_writer && m_writer->failure() != 0;
}

QString PdfOutput::errorString() const
{
    // A full disk shows as soon as a write meets it; other write errors reach m_error only in
    // commit().
    return diskFull() ? QStringLiteral("the disk is full") : m_error;
}

bool PdfOutput::diskFull() const
{
    return m_writer && m_writer->failure() == ENOSPC;
}
