#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace kestro::app::files {

// Replaces the file with `bytes` only once all of them are on disk: a crash, a full disk
// or a size limit leaves the old file whole, never a part of the new one. Creates the
// folder. The reason when it could not.
std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes);

// A crash between writing the new file and renaming it over the old one leaves a complete
// copy under a temporary name ("settings.json.AbC123") that nothing else would ever
// remove. Removes those of `path`; the files removed.
QStringList removeInterruptedWrites(const QString& path);

}  // namespace kestro::app::files
