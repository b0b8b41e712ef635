#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestro::app::files {

// Why a file could not be written, in the system's words, and what the user can do about
// it: make room, or give the right to write.
struct WriteFailure {
    enum class Kind { DiskFull, NoPermission, Other };
    Kind kind = Kind::Other;
    QString reason;

    bool operator==(const WriteFailure&) const = default;
};

// Replaces the file with `bytes` only once all of them are on disk: a crash, a full disk
// or a size limit leaves the old file whole, never a part of the new one. Creates the
// folder. Why when it could not.
std::optional<WriteFailure> writeWholeFile(const QString& path, const QByteArray& bytes);

// A crash between writing the new file and renaming it over the old one leaves a complete
// copy under a temporary name ("settings.json.AbC123") that nothing else would ever
// remove. Removes those of `path`; the files removed.
QStringList removeInterruptedWrites(const QString& path);

}  // namespace kestro::app::files
