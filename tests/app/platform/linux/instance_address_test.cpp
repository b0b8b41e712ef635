// Where the one tracker of a Linux user is reached: his session's runtime folder.
#include "app/platform/instance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kestro::app::platform {
namespace {

TEST(InstanceAddress, IsInTheSessionsRuntimeFolder) {
    QTemporaryDir session;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(session.path()));
    const instance::InstanceAddress at = instanceAddressForCurrentUser();
    if (previous.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", previous);
    }
    EXPECT_EQ(at.problem, "");
    EXPECT_EQ(at.serverName, session.filePath(QStringLiteral("kestro_time_tracker.socket")));
    EXPECT_EQ(at.lockFile, session.filePath(QStringLiteral("kestro_time_tracker.lock")));
}

}  // namespace
}  // namespace kestro::app::platform
