#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>

#include "app/my_app.h"
#include "app/screens/main_screen.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app {
namespace {

using namespace std::chrono_literals;

// Base classes are built before members, so the harness's clock, credentials, store, http and
// bookings exist before the app that is given services().
class AppShellTest : public ::testing::Test, protected test::TrackerHarness {
protected:
    std::vector<std::string> routes() { return app.navigator().routeNames(); }

    tracker::MainScreenState* topTracker() {
        // Null whenever the top screen is not a MainScreen.
        auto* main = dynamic_cast<screens::MainScreen*>(app.navigator().topScreen());
        return main != nullptr ? &main->tracker() : nullptr;
    }

    test::ConsoleCapture console;
    MyApp app{services(),
              [](const QString& key) { return QStringLiteral(KESTRO_SOURCE_DIR "/") + key; }};
};

TEST_F(AppShellTest, StartScreenGivesWayToTheMainScreenAfterThreeSeconds) {
    EXPECT_EQ(routes(), std::vector<std::string>{"/splash"});
    const auto labels = app.findChildren<QLabel*>();
    const bool pictureShown = std::any_of(labels.begin(), labels.end(),
                                          [](QLabel* label) { return !label->pixmap().isNull(); });
    EXPECT_TRUE(pictureShown) << "the start picture did not load";

    // One millisecond short of the switch, nothing has been read or printed yet.
    clock.advance(2999ms);
    EXPECT_EQ(routes(), std::vector<std::string>{"/splash"});
    EXPECT_EQ(credentials.reads, 0) << "settings were read before the main screen";
    EXPECT_FALSE(store.isLoaded());
    EXPECT_TRUE(console.lines().empty());

    clock.advance(1ms);
    EXPECT_EQ(routes(), std::vector<std::string>{"/"});
    ASSERT_NE(topTracker(), nullptr);
    // The tracker's task starts when the main screen appears, three seconds in.
    EXPECT_EQ(topTracker()->fields().taskStartedAt,
              std::optional<base::Instant>(test::VirtualClock::defaultStart() + 3s));
    EXPECT_EQ(console.lines(), std::vector<std::string>{"START NEW TIMER"});
    // The tracker's hourly, minute, window-poll and ping timers, and the idle poll.
    EXPECT_EQ(clock.activeTimers().size(), 5u) << "the start screen's timer outlived it";
}

TEST_F(AppShellTest, BackFromSettingsKeepsTheTrackerAndReplacingStartsAFreshOne) {
    clock.advance(3s);
    tracker::MainScreenState* first = topTracker();
    ASSERT_NE(first, nullptr);
    const auto startedAt = first->fields().taskStartedAt;

    app.navigator().pushNamed("/profile");
    EXPECT_EQ(routes(), (std::vector<std::string>{"/", "/profile"}));
    clock.advance(2min);
    app.navigator().pop();
    EXPECT_EQ(routes(), std::vector<std::string>{"/"});
    // Popping returns to the same tracker object, not a rebuilt one, so its task start is kept.
    EXPECT_EQ(topTracker(), first);
    EXPECT_EQ(first->fields().taskStartedAt, startedAt);
    EXPECT_TRUE(first->mounted());

    app.navigator().pushNamed("/profile");
    app.navigator().replaceAllNamed("/");
    // The checks come only after pending work has run.
    clock.runPending();
    ASSERT_NE(topTracker(), nullptr);
    EXPECT_EQ(topTracker()->fields().taskStartedAt, std::optional<base::Instant>(clock.nowUtc()));
    EXPECT_EQ(console.count("START NEW TIMER"), 2);
    EXPECT_EQ(clock.activeTimers().size(), 5u) << "the old tracker's timers still run";
}

// "Сохранить" replaces the tracker: what its task ran is booked, and the new one starts
// with no task, as a new tracker always does.
TEST_F(AppShellTest, SavingTheSettingsBooksTheRunningTaskAndStartsATrackerWithoutOne) {
    credentials.entries["jiraToken"] = "pat";
    queueSignIn();
    queueSignIn();
    http.queue({"POST", "/rest/api/2/issue/KT-1/worklog/"},
               test::FakeReply::json(R"({"id":"1"})", 201));
    clock.advance(3s);
    topTracker()->changeJiraTask("KT-1");
    // Twenty minutes make the 1200 seconds the worklog must carry.
    clock.advance(20min);
    ASSERT_TRUE(bookings.running().has_value());

    app.navigator().pushNamed("/profile");
    clock.runPending();
    auto* profile = app.findChild<QPushButton*>(QStringLiteral("saveSettings"));
    ASSERT_NE(profile, nullptr);
    profile->click();
    clock.runPending();
    EXPECT_EQ(routes(), std::vector<std::string>{"/"});
    ASSERT_NE(topTracker(), nullptr);
    EXPECT_EQ(topTracker()->fields().jiraTaskName, "");
    EXPECT_FALSE(bookings.running().has_value());
    ASSERT_EQ(http.count({"POST", "/rest/api/2/issue/KT-1/worklog/"}), 1);
    for (const auto& request : http.sent) {
        if (request.method == "POST" && request.url.find("/worklog/") != std::string::npos) {
            // The seconds are sent as text, not as a JSON number.
            EXPECT_EQ(nlohmann::json::parse(request.body)["timeSpentSeconds"], "1200");
        }
    }
    EXPECT_EQ(bookings.pendingCount(), 0u);
    EXPECT_EQ(clock.activeTimers().size(), 5u) << "the running interval's checkpoint outlived it";
}

TEST_F(AppShellTest, BackOnTheOnlyRouteDoesNothing) {
    app.navigator().pop();
    EXPECT_EQ(routes(), std::vector<std::string>{"/splash"});
}

}  // namespace
}  // namespace kestro::app
