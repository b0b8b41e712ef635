/*
 * Helpers and a gtest fixture for tests that run the tracker's HTTP clients against an in-process
 * sandbox server over loopback sockets. Free functions build a single-kind Fault, wait for a
 * future with a time limit, and turn a failed future into its message. SandboxTest starts the
 * sandbox in SetUp, points both the Jira and tracker base URLs at it, then builds a booking outbox
 * and a MainScreenState over the fixture's clock, fake credential, idle and session services, and
 * one real QtHttpClient. Tests arm faults on the server, drive the tracker or the client directly,
 * and inspect the server's recorded requests. TearDown disposes the tracker only if it is still
 * mounted.
 */
#pragma once

// What the tests of the tracker's clients against the sandbox share: the secrets of both
// ends, a sandbox on a free loopback port, faults of one kind, and a tracker whose every
// server is that sandbox.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <exception>
#include <memory>
#include <random>
#include <string>

#include "app/booking/booking_outbox.h"
#include "app/remote/qt_http_client.h"
#include "app/tracker/main_screen_state.h"
#include "base/qt_clock.h"
#include "sandbox/sandbox_server.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/fake_idle_checker.h"
#include "tests/support/fake_session_watcher.h"
#include "tests/support/test_secrets.h"

namespace kestro::sandbox_test {

using app::tracker::MainScreenState;
using sandbox::Fault;

// The base URLs are left empty here and filled in by SetUp once the port is known. Client and
// server get the same prefix, suffix and signature secret, so their signatures agree.
inline const app::remote::RemoteSettings kSecrets{"", "", test::kPasswordPrefix,
                                                  test::kPasswordSuffix, test::kSignatureSecret};
inline const sandbox::ServerSecrets kServerSecrets{test::kPasswordPrefix, test::kPasswordSuffix,
                                                   test::kSignatureSecret};

// Spins the event loop until the future settles; false after the limit (10 s by default).
template <typename T>
bool settle(base::Future<T>& future, int milliseconds = 10000) {
    return test::spinUntil([&] { return future.isSettled(); }, milliseconds);
}

// Returns the what() of a failed future, or "<no error>" if it holds a value. Exceptions not
// derived from std::exception are not caught here.
template <typename T>
std::string errorOf(base::Future<T>& future) {
    try {
        future.get();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Each builder sets one field of a default Fault. Tests that need more change further fields on
// the returned value.
inline Fault body(Fault::Body kind) {
    Fault fault;
    fault.body = kind;
    return fault;
}

inline Fault connection(Fault::Connection kind) {
    Fault fault;
    fault.connection = kind;
    return fault;
}

inline Fault delayedBy(int milliseconds) {
    Fault fault;
    fault.delayMs = milliseconds;
    return fault;
}

inline Fault status(int code) {
    Fault fault;
    fault.status = code;
    return fault;
}

// A ping with the placeholder token "Token none"; the tests expect the sandbox to answer it with
// 401.
inline app::remote::HttpRequest pingRequest(const std::string& origin) {
    return {"POST",
            origin + "/api/tracker/ping/",
            {{"Authorization", "Token none"}, {"Content-Type", "application/json; charset=UTF-8"}},
            "{}"};
}

// Puts the server on a free loopback port; its origin, "" when no port was free.
inline std::string serveOnLoopback(sandbox::SandboxServer& server) {
    // listenOnLoopback reports 0 when it could not listen.
    const quint16 port = server.listenOnLoopback();
    return port == 0 ? "" : "http://127.0.0.1:" + std::to_string(port);
}

class SandboxTest : public ::testing::Test {
protected:
    // The order matters: the origin is needed for both base URLs and for the outbox, and the
    // outbox must exist before the tracker, which holds *bookings through AppServices.
    void SetUp() override {
        origin = serveOnLoopback(server);
        ASSERT_FALSE(origin.empty());
        remote.jiraBaseUrl = origin;
        remote.trackerBaseUrl = origin;
        bookings = std::make_unique<app::booking::BookingOutbox>(
            clock, http, origin,
            app::booking::OutboxFile(dir.filePath(QStringLiteral("outbox.json"))));
        tracker = std::make_unique<MainScreenState>(
            app::AppServices{clock, store, http, remote, random, channels, activeWindow, systemIdle,
                             session, *bookings});
    }

    void TearDown() override {
        if (tracker->mounted()) {
            tracker->dispose();
        }
    }

    // Members are built in declaration order and destroyed in reverse. The clock comes first
    // because the server, stores, client and fakes take it. dir precedes store, whose path comes
    // from it, and the tracker, declared near the end, is destroyed before the services it
    // references.
    base::QtClock clock;
    sandbox::SandboxServer server{clock, kServerSecrets};
    std::string origin;
    app::remote::RemoteSettings remote = kSecrets;
    QTemporaryDir dir;
    test::FakeCredentialStore credentials{clock};
    app::settings::SettingsStore store{clock, credentials,
                                       dir.filePath(QStringLiteral("settings.json"))};
    // Short enough for the tests that wait for it, long enough for every delayed reply.
    app::remote::QtHttpClient http{clock, std::chrono::milliseconds(5000)};
    // Seeded from std::random_device, so each run gets a different sequence.
    std::mt19937_64 random{std::random_device{}()};
    channels::ChannelRegistry channels{clock};
    app::active_window::ActiveWindow activeWindow{channels};
    app::system_idle::SystemIdle systemIdle{std::make_unique<test::FakeIdleChecker>(clock)};
    test::FakeSessionWatcher session{clock};
    std::unique_ptr<app::booking::BookingOutbox> bookings;
    std::unique_ptr<MainScreenState> tracker;
    // Declared last, so it is built after every other member and catches whatever they log from
    // then on.
    test::ConsoleCapture console;
};

}  // namespace kestro::sandbox_test
