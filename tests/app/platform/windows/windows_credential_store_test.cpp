// The Windows Credential Manager (Wine's) behind the credential-store seam.
#include "app/platform/windows/windows_credential_store.h"

#include <gtest/gtest.h>

#include <random>

namespace kestro::app::platform {
namespace {

// A service of its own per run, so that nothing of an earlier run is read back.
std::string freshService() {
    return "kestro_time_tracker_test_" + std::to_string(std::random_device{}());
}

std::optional<std::string> readNow(WindowsCredentialStore& store, const std::string& key) {
    auto read = store.read(key);
    EXPECT_TRUE(read.isSettled()) << "the Credential Manager answers at once";
    return read.get();
}

TEST(WindowsCredentialStore, KeepsEachKeysValueExactlyAndSaysWhenThereIsNone) {
    WindowsCredentialStore store(freshService());
    EXPECT_EQ(readNow(store, "jiraToken"), std::nullopt);

    const std::string token = "pat-\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 with spaces";  // UTF-8 bytes
    auto written = store.write("jiraToken", token);
    ASSERT_TRUE(written.isSettled());
    ASSERT_FALSE(written.hasError());
    EXPECT_EQ(readNow(store, "jiraToken"), std::optional<std::string>(token));
    EXPECT_EQ(readNow(store, "otherKey"), std::nullopt) << "keys are kept apart";

    ASSERT_FALSE(store.write("jiraToken", "").hasError());
    EXPECT_EQ(readNow(store, "jiraToken"), std::optional<std::string>("")) << "emptied, not gone";

    WindowsCredentialStore otherService(freshService());
    EXPECT_EQ(readNow(otherService, "jiraToken"), std::nullopt) << "services are kept apart";
}

}  // namespace
}  // namespace kestro::app::platform
