#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <optional>

#include "fuzz/invariants.h"

namespace kestro::fuzz {

// In memory where Linux offers it: each write syncs the file to disk, which on a real disk
// makes the run several times slower.
inline QString temporaryBase() {
    const QString memory = QStringLiteral("/dev/shm");
    return QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
}

// One folder for the whole run, emptied before each input: making one per input would
// cost more than the work on the input itself.
inline const QDir& scratchFolder() {
    static QTemporaryDir dir(temporaryBase() + QStringLiteral("/kestro-fuzz-XXXXXX"));
    static const QDir path = [] {
        if (!dir.isValid()) {
            fail("cannot create a temporary folder: " + dir.errorString().toStdString());
        }
        return QDir(dir.path());
    }();
    return path;
}

inline void empty(const QDir& dir) {
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        require(QFile::remove(dir.filePath(name)), "cannot clear the temporary folder");
    }
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    require(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
            "cannot write the input file");
}

inline std::optional<QByteArray> readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

}  // namespace kestro::fuzz
