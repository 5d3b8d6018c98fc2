/*
 * Wraps libzip so that an entry is pulled through a read-only device and inflated piece by piece.
 * open() checks the number of entries and adds up their declared sizes; entry() then hands out a
 * device that writes what happens during its reads back into the archive: bytes inflated, cap
 * reached, stop or error. A caller therefore learns from the ZipArchive, not from the device, why
 * a read failed. The device refers to its archive and must not outlive it.
 */
#include "spreadsheet/ziparchive.h"

#include <zip.h>

// One entry as a device that QXmlStreamReader pulls from, so that no entry
// is ever held whole in memory.
class ZipArchive::Entry : public QIODevice
{
public:
    Entry(ZipArchive &archive, zip_file *file, bool counted)
        : m_archive(archive), m_file(file), m_counted(counted)
    {
        QIODevice::open(ReadOnly);
    }
    ~Entry() override { zip_fclose(m_file); }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 size) override
    {
        const SpreadsheetProgress &progress = m_archive.m_progress;
        if (progress.stop && progress.stop()) {
            m_archive.m_error = SpreadsheetProgress::stoppedError;
            return -1;
        }
        const qint64 inflated = m_counted ? m_archive.m_inflated : m_inflated;
        // The cap is kept by shortening the read: with a cap of 100 bytes and 90 inflated, a
        // request for 64 is cut to 10, and the next call finds nothing left.
        const qint64 left = m_archive.m_limits.inflatedBytes - inflated;
        if (left <= 0) {
            // One byte more tells an entry that ends at the cap from one that goes on.
            char probe;
            if (zip_fread(m_file, &probe, 1) > 0)
                m_archive.m_inflatedCapHit = true;
            return -1;
        }
        const zip_int64_t count = zip_fread(m_file, data, zip_uint64_t(std::min(size, left)));
        if (count < 0) {
            m_archive.m_error = QByteArray("cannot inflate an entry: ") +
                                zip_error_strerror(zip_file_get_error(m_file));
            return -1;
        }
        // A look-ahead neither uses up the shared allowance nor moves the progress, which would
        // otherwise count the same bytes twice.
        if (!m_counted) {
            m_inflated += count;
            return count == 0 ? -1 : count;
        }
        m_archive.m_inflated += count;
        if (progress.report)
            progress.report(m_archive.m_inflated, m_archive.m_declared);
        // libzip gives 0 at the end of an entry; a sequential device says so with -1, as 0 would
        // mean no data for now.
        return count == 0 ? -1 : count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    ZipArchive &m_archive;
    zip_file *m_file;
    bool m_counted;
    qint64 m_inflated = 0; // of this entry alone, when not counted with the rest
};

void ZipArchive::Close::operator()(zip *archive) const
{
    // The archive is only read, so it is let go without writing anything back.
    zip_discard(archive);
}

ZipArchive::ZipArchive(Limits limits) : m_limits(limits) {}

ZipArchive::~ZipArchive() = default;

bool ZipArchive::open(const QByteArray &path)
{
    int code = 0;
    m_inflated = 0;
    m_inflatedCapHit = false;
    m_notZip = false;
    m_error.clear();
    m_archive.reset(zip_open(path.constData(), ZIP_RDONLY, &code));
    if (!m_archive) {
        // These two codes let the caller try the file as flat XML; others, such as a missing file,
        // stay plain errors.
        m_notZip = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS;
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        m_error = QByteArray("not a readable zip archive: ") + zip_error_strerror(&error);
        zip_error_fini(&error);
        return false;
    }
    const zip_int64_t entries = zip_get_num_entries(m_archive.get(), 0);
    if (entries > m_limits.entries) {
        m_error = "holds " + QByteArray::number(entries) + " entries, more than the " +
                  QByteArray::number(m_limits.entries) + " a spreadsheet is allowed";
        m_archive.reset();
        return false;
    }
    m_declared = 0;
    for (zip_int64_t index = 0; index < entries; ++index) {
        zip_stat_t stat;
        // Cutting each size to the cap before the conversion keeps a huge declared value from
        // turning negative as qint64.
        if (zip_stat_index(m_archive.get(), zip_uint64_t(index), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_SIZE))
            m_declared +=
                qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(m_limits.inflatedBytes)));
    }
    // Counted reads stop at the cap, so progress measured against a larger total could never reach
    // its end.
    m_declared = std::min(m_declared, m_limits.inflatedBytes);
    return true;
}

bool ZipArchive::contains(const QByteArray &name) const
{
    return m_archive && zip_name_locate(m_archive.get(), name.constData(), 0) >= 0;
}

std::unique_ptr<QIODevice> ZipArchive::entry(const QByteArray &name, Counting counting)
{
    const zip_int64_t index = zip_name_locate(m_archive.get(), name.constData(), 0);
    if (index < 0) {
        m_error = "has no entry " + name;
        return nullptr;
    }
    zip_file *file = zip_fopen_index(m_archive.get(), zip_uint64_t(index), 0);
    if (!file) {
        m_error = "cannot open its entry " + name + ": " +
                  zip_error_strerror(zip_get_error(m_archive.get()));
        return nullptr;
    }
    // What went wrong before, such as a lookup of an entry that is not there,
    // is not this entry's fault.
    m_error.clear();
    return std::make_unique<Entry>(*this, file, counting == Counting::Counted);
}
