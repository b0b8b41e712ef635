// The idle time under KDE Plasma on Wayland: the checker against a real KWin, headless
// (tests/support/with_kwin.sh), which tells it through the ext-idle-notify-v1 protocol, and
// KWin's screen saver, which cannot tell it. KWin lets no program of a test make input
// (its fake input is for the programs it trusts), so the input that ends idle time is
// seen only under GNOME (idle_checker_gnome_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/platform/linux/idle_checker_chain.h"
#include "app/system_idle/system_idle_checker.h"
#include "base/qt_clock.h"
#include "tests/support/console_capture.h"
#include "tests/support/counting_clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/idle_checker_fixture.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using app::platform::SystemIdleCheckerWayland;
using app::platform::WaylandIdleWay;
using app::system_idle::IdleChange;

class IdleCheckerKwinTest : public test::IdleCheckerFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            << "run under tests/support/with_kwin.sh";
    }
};

// Nobody touches the virtual seat: idled comes once the threshold has passed since the
// notification was made, which is the last input the checker can know of; the socket wakes
// the checker, no timer does.
TEST_F(IdleCheckerKwinTest, TheCompositorsIdleNotificationsAreChosenAndSayIdle) {
    test::CountingClock counting(clock);
    SystemIdleCheckerWayland checker(counting, QDBusConnection::sessionBus());
    follow(checker);
    const base::Instant asked = clock.nowUtc();
    auto initialized = checker.initialize(1);
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    ASSERT_FALSE(initialized.hasError());
    EXPECT_EQ(said("Idle time from the compositor's idle notifications (ext-idle-notify-v1)"), 1)
        << ::testing::PrintToString(console.lines());
    test::spinFor(700);
    EXPECT_TRUE(changes.empty()) << "idle before 1 s without input";
    ASSERT_TRUE(test::spinUntil([&] { return !changes.empty(); }, 3000));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].idle);
    // The timeout before idled came, so late by however late the compositor's timer and
    // this loop were, but never as late as idled itself.
    EXPECT_GT(changes[0].lastInputAt, asked - 100ms);
    EXPECT_LT(changes[0].lastInputAt, asked + 500ms);
    test::spinFor(1500);
    EXPECT_EQ(changes.size(), 1u) << "idle told again without input between";
    EXPECT_EQ(counting.timersStarted, 0);
    EXPECT_EQ(said("Idle time"), 1) << ::testing::PrintToString(console.lines());
}

// KWin's screen saver answers GetSessionIdleTime with an error on Wayland: asked alone, it is
// no way to tell, and the console says why once.
TEST_F(IdleCheckerKwinTest, KwinsScreenSaverCannotTellAndIsNoBackend) {
    if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.ScreenSaver"))) {
        GTEST_SKIP() << "KWin runs without its screen locker (with_kwin.sh --lockscreen)";
    }
    SystemIdleCheckerWayland checker(clock, QDBusConnection::sessionBus(),
                                     {WaylandIdleWay::screenSaver});
    follow(checker);
    auto initialized = checker.initialize(1);
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    auto again = checker.initialize(1);
    ASSERT_TRUE(test::spinUntil([&] { return again.isSettled(); }));
    test::spinFor(2500);
    EXPECT_TRUE(changes.empty());
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0],
              "Idle time cannot be read here (a Wayland session, and none of its ways answers: "
              "the screen saver's idle time (org.freedesktop.ScreenSaver): "
              "/org/freedesktop/ScreenSaver: GetSessionIdleTime is not supported on this "
              "platform; /ScreenSaver: GetSessionIdleTime is not supported on this platform); "
              "the reports say the user is active");
}

// KWin ends under the checker: the user counts as active, and the console says so once
// however often the checker looks for a compositor meanwhile. Last, since KWin is gone after.
TEST_F(IdleCheckerKwinTest, ACompositorThatGoesIsLostOnce) {
    SystemIdleCheckerWayland checker(clock, QDBusConnection::sessionBus());
    follow(checker);
    auto initialized = checker.initialize(1);
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    ASSERT_TRUE(test::spinUntil([&] { return !changes.empty(); }, 4000));
    ASSERT_TRUE(changes.back().idle);

    const uint kwin =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.kde.KWin"));
    ASSERT_GT(kwin, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(kwin), SIGKILL), 0);
    ASSERT_TRUE(test::spinUntil(
        [&] { return said("Idle time cannot be read any more (the compositor went away)") == 1; },
        5000))
        << ::testing::PrintToString(console.lines());
    // Published at the next turn of the loop, after the console line.
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() >= 2; }, 1000));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[1].idle);
    EXPECT_EQ(changes[1].lastInputAt, changes[0].lastInputAt);
    test::spinFor(6000);  // a reopen that finds no compositor says nothing more
    EXPECT_EQ(said("Idle time cannot be read"), 1) << ::testing::PrintToString(console.lines());
    EXPECT_EQ(changes.size(), 2u);
}

}  // namespace
}  // namespace kestro
