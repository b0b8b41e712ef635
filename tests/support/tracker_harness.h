#pragma once

#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <random>

#include "app/app_services.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/fake_http_client.h"
#include "tests/support/fake_idle_checker.h"
#include "tests/support/fake_session_watcher.h"
#include "tests/support/test_secrets.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/window_provider.h"

namespace kestro::test {

// Everything a tracker needs, at the seams: virtual time, a credential store and HTTP in
// memory, a settings file in a fresh folder, and fixed secrets whose digests the tests
// computed independently.
struct TrackerHarness {
    static constexpr const char* kJira = "https://jira.test";
    static constexpr const char* kTracker = "https://tracker.test";

    QTemporaryDir dir;
    QString settingsPath = dir.filePath(QStringLiteral("settings.json"));
    VirtualClock clock;
    FakeCredentialStore credentials{clock};
    app::settings::SettingsStore store{clock, credentials, settingsPath};
    FakeHttpClient http{clock};
    app::remote::RemoteSettings remote{kJira, kTracker, kPasswordPrefix, kPasswordSuffix,
                                       kSignatureSecret};
    std::mt19937_64 random{std::random_device{}()};
    channels::ChannelRegistry channels{clock};
    app::active_window::ActiveWindow activeWindow{channels};
    WindowProvider windows{channels};
    FakeIdleChecker* idleChecker = new FakeIdleChecker(clock);  // owned by systemIdle
    app::system_idle::SystemIdle systemIdle{std::unique_ptr<FakeIdleChecker>(idleChecker)};
    FakeSessionWatcher session{clock};
    QString outboxPath = dir.filePath(QStringLiteral("outbox.json"));
    app::booking::BookingOutbox bookings{clock, http, kJira, app::booking::OutboxFile(outboxPath)};

    app::AppServices services() {
        return {clock,    store,        http,       remote,  random,
                channels, activeWindow, systemIdle, session, bookings};
    }

    // The replies of a sign-in that succeeds at once, for the next tracker to start.
    void queueSignIn(const std::string& emailAddress = "ivan@kestro.example") {
        http.queue({"GET", "/rest/api/2/myself"},
                   FakeReply::json(nlohmann::json{{"emailAddress", emailAddress}}.dump()));
        http.queue({"POST", "/api/user/login/"}, FakeReply::json(R"({"token":"t"})"));
    }
};

}  // namespace kestro::test
