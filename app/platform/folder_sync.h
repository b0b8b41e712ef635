#pragma once

#include <QString>

namespace kestro::app::platform {

// Puts the folder's entries on disk, so that a file just renamed into it keeps its new
// name after a power cut. Best effort: the file itself is already written either way.
void syncFolder(const QString& folder);

}  // namespace kestro::app::platform
