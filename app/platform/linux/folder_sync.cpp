/*
 * Opens the folder read-only as a directory and fsyncs it, and skips a folder that cannot be
 * opened without a word.
 */
#include "app/platform/folder_sync.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace kestro::app::platform {

void syncFolder(const QString& folder) {
    if (const int handle =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

}  // namespace kestro::app::platform
