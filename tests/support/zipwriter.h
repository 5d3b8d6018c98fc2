/*
 * Adds entries to a libzip archive that is written to disk only when it closes; a failed add
 * discards everything pending.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <utility>

#include <zip.h>

// A zip archive's entries in order: name, content.
using ZipEntries = QList<std::pair<QByteArray, QByteArray>>;

// Writes a zip with libzip, each entry deflated.
inline bool writeZip(const QString &path, const ZipEntries &entries)
{
    int code = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    for (const auto &[name, content] : entries) {
        // The source points into content without copying it, so entries must stay alive until
        // zip_close reads the bytes.
        zip_source_t *source =
            zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
        // A successful add hands the source to the archive; after a failed one it still has to be
        // freed here.
        if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}
