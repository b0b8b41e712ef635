#include "app/platform/instance.h"

#include <QDir>
#include <QStandardPaths>

namespace kestro::app::platform {

instance::InstanceAddress instanceAddressForCurrentUser() {
    instance::InstanceAddress address;
    // The runtime folder belongs to this user alone (mode 0700) and lasts as long as his
    // session; Qt makes one when the session has none.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        address.problem = "there is no runtime folder that only this user can use";
        return address;
    }
    const QDir dir(folder);
    address.serverName =
        dir.filePath(QLatin1String(instance::kProgramName) + QStringLiteral(".socket"));
    address.lockFile =
        dir.filePath(QLatin1String(instance::kProgramName) + QStringLiteral(".lock"));
    return address;
}

}  // namespace kestro::app::platform
