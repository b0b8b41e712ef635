// Where the one tracker of a Windows user is reached: a pipe of his own in this session.
#include "app/platform/instance.h"

#include <gtest/gtest.h>

namespace kestro::app::platform {
namespace {

TEST(InstanceAddress, NamesTheUserAndTheSession) {
    const instance::InstanceAddress at = instanceAddressForCurrentUser();
    EXPECT_EQ(at.problem, "");
    EXPECT_TRUE(at.serverName.startsWith(QStringLiteral("kestro_time_tracker-S-1-")))
        << at.serverName.toStdString();
    EXPECT_TRUE(at.lockFile.endsWith(at.serverName + QStringLiteral(".lock")));
    // The running tracker may take the foreground only when a later start lets it.
    EXPECT_TRUE(at.beforeAsking);
}

}  // namespace
}  // namespace kestro::app::platform
