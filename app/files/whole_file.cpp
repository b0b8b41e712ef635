#include "app/files/whole_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "app/platform/folder_sync.h"

namespace kestro::app::files {

namespace {

WriteFailure failureOf(const QFileDevice& file, const QString& folder) {
    using Kind = WriteFailure::Kind;
    Kind kind = Kind::Other;
    if (file.error() == QFileDevice::ResourceError) {
        kind = Kind::DiskFull;
    } else if (file.error() == QFileDevice::PermissionsError ||
               (file.error() == QFileDevice::OpenError && !QFileInfo(folder).isWritable())) {
        kind = Kind::NoPermission;
    }
    return {kind, file.errorString()};
}

}  // namespace

std::optional<WriteFailure> writeWholeFile(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return WriteFailure{WriteFailure::Kind::NoPermission,
                            QStringLiteral("cannot create the folder ") + folder};
    }
    QSaveFile file(path);
    // Unbuffered: a short write (full disk, size limit) is seen here, not lost in a flush
    // that would let a truncated file replace the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failureOf(file, folder);
    }
    // A short write says nothing of why; the rest, written on, fails with the reason
    // (the disk is full, the file too large).
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            return failureOf(file, folder);
        }
        written += count;
    }
    if (!file.commit()) {
        return failureOf(file, folder);
    }
    // The new file is on disk, but its name is only once the folder is: after a power cut
    // the old file could come back, with a booking already sent or without one just made.
    // The write itself has succeeded either way.
    platform::syncFolder(folder);
    return std::nullopt;
}

QStringList removeInterruptedWrites(const QString& path) {
    const QFileInfo info(path);
    const QRegularExpression temporaryName(QStringLiteral("^") +
                                           QRegularExpression::escape(info.fileName()) +
                                           QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    const QDir folder = info.absoluteDir();
    QStringList removed;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (temporaryName.match(name).hasMatch() && QFile::remove(folder.filePath(name))) {
            removed.push_back(folder.filePath(name));
        }
    }
    return removed;
}

}  // namespace kestro::app::files
