#include "app/platform/folder_sync.h"

namespace kestro::app::platform {

// Windows flushes a folder only through a handle opened for writing to it, which a
// process may not get; the replacing rename is left to the file system's journal.
void syncFolder(const QString&) {}

}  // namespace kestro::app::platform
