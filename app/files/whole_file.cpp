#include "app/files/whole_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "app/platform/folder_sync.h"

namespace kestro::app::files {

std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create the folder ") + folder;
    }
    QSaveFile file(path);
    // Unbuffered: a short write (full disk, size limit) is seen here, not lost in a flush
    // that would let a truncated file replace the good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        return file.errorString();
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
