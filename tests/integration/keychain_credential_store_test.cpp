// The settings store against the desktop's real credential store (Secret Service over
// D-Bus), and what a user without one gets.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "app/platform/linux/keychain_credential_store.h"
#include "app/settings/settings_store.h"
#include "base/qt_clock.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_loop.h"

namespace kestro::app::settings {
namespace {

// D-Bus replies are events of the loop.
template <typename T>
bool waitFor(base::Future<T>& future) {
    // Returns false if the future has not settled within spinUntil's default wait.
    return test::spinUntil([&] { return future.isSettled(); });
}

// Every store in these tests uses the same service name, so separate instances address the same
// stored credentials.
const std::string kService = SettingsStore::kCredentialService;

TEST(KeychainCredentialStore, TokenWrittenByOneStoreIsReadBackByAnother) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    base::QtClock clock;
    // The current time in milliseconds makes each run's token new, so a token left by an earlier
    // run cannot satisfy the read-back. The Cyrillic part checks that text beyond ASCII survives
    // the round trip.
    const std::string token = "pat-Ёжик-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
    {
        platform::KeychainCredentialStore keychain(kService);
        SettingsStore writer(clock, keychain, path);
        auto obtained = writer.obtain();
        ASSERT_TRUE(waitFor(obtained));
        ASSERT_FALSE(obtained.hasError());
        writer.setText("jiraToken", token);

        // The write is done when the credential store answers with the new token.
        platform::KeychainCredentialStore probe(kService);
        // Polls up to 100 times for the new token. If it never matches, the loop simply ends and
        // the reader's check below decides.
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto read = probe.read("jiraToken");
            ASSERT_TRUE(waitFor(read));
            if (read.get() == std::optional<std::string>(token)) {
                break;
            }
        }
    }
    platform::KeychainCredentialStore keychain(kService);
    SettingsStore reader(clock, keychain, path);
    auto obtained = reader.obtain();
    ASSERT_TRUE(waitFor(obtained));
    EXPECT_EQ(reader.getText("jiraToken"), std::optional<std::string>(token));
    QFile file(path);
    // If the settings file was never written, there is nothing to leak and the check is skipped.
    if (file.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(file.readAll().contains("pat-")) << "the token reached the settings file";
    }
}

// Meant for a session without a Secret Service. The read must fail within 5 s, and the settings
// store must still open, keep a typed token in memory and log a line saying the credential store
// is unavailable.
TEST(KeychainWithoutSession, UnreachableStoreFailsQuicklyAndTheTokenStaysInMemory) {
    QTemporaryDir dir;
    base::QtClock clock;
    platform::KeychainCredentialStore keychain(kService);
    QElapsedTimer elapsed;
    elapsed.start();
    auto read = keychain.read("jiraToken");
    ASSERT_TRUE(waitFor(read));
    EXPECT_TRUE(read.hasError());
    EXPECT_LT(elapsed.elapsed(), 5000);

    // Capture starts before the store is built, so the message it logs while obtaining is caught.
    test::ConsoleCapture console;
    SettingsStore store(clock, keychain, dir.filePath(QStringLiteral("settings.json")));
    auto obtained = store.obtain();
    ASSERT_TRUE(waitFor(obtained));
    ASSERT_FALSE(obtained.hasError());
    store.setText("jiraToken", "typed");
    EXPECT_EQ(store.getText("jiraToken"), std::optional<std::string>("typed"));
    EXPECT_TRUE(console.containsLineStartingWith("Credential store unavailable"));
}

}  // namespace
}  // namespace kestro::app::settings
