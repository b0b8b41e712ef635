#include "app/tracker/main_screen_state.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "channels/channel_names.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app::tracker {
namespace {

using namespace std::chrono_literals;
using active_window::ActiveWindowInfo;

ActiveWindowInfo windowTitled(std::string title,
                              std::optional<std::string> appName = std::nullopt) {
    ActiveWindowInfo info;
    info.title = std::move(title);
    info.appName = std::move(appName);
    return info;
}

class MainScreenStateTest : public ::testing::Test, protected test::TrackerHarness {
protected:
    void SetUp() override {
        tracker = std::make_unique<MainScreenState>(services());
        tracker->setBuildHandler([this] { ++builds; });
    }

    void writeSettingsFile(const QByteArray& content) {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The periods of the running timers, in the order they were started.
    std::vector<base::Microseconds> timerPeriods() const {
        std::vector<base::Microseconds> periods;
        for (const auto& timer : clock.activeTimers()) {
            periods.push_back(timer.interval);
        }
        return periods;
    }

    std::unique_ptr<MainScreenState> tracker;
    int builds = 0;
};

TEST_F(MainScreenStateTest, StartsWithTheDocumentedInitialValues) {
    const TrackerFields& f = tracker->fields();
    EXPECT_EQ(f.jiraToken, "");
    EXPECT_EQ(f.startAt, "09:30");
    EXPECT_EQ(f.endAt, "18:30");
    EXPECT_EQ(f.dinnerStartAt, "13:30");
    EXPECT_EQ(f.dinnerEndAt, "14:30");
    EXPECT_FALSE(f.workStartNotified || f.workEndNotified || f.dinnerStartNotified ||
                 f.dinnerEndNotified);
    const reporting::TrackerReporter& r = tracker->reporter();
    EXPECT_EQ(r.trackerToken() + r.email() + r.macaddr() + r.processName() + f.jiraTaskName, "");
    EXPECT_FALSE(r.idleSeen() || r.isIdle() || f.isTracking);
    EXPECT_FALSE(f.taskStartedAt.has_value());
    EXPECT_EQ(f.minutesSinceSave, 0);
    EXPECT_TRUE(f.issues.empty());
    EXPECT_TRUE(f.issuesLoading);
    EXPECT_TRUE(f.issueRows.empty());
    EXPECT_TRUE(clock.activeTimers().empty());
}

TEST_F(MainScreenStateTest, InitStateStartsTheIntervalAndTheHourlyAndMinuteTimersAtOnce) {
    test::ConsoleCapture console;
    const base::Instant start = clock.nowUtc();
    tracker->initState();

    EXPECT_EQ(tracker->fields().taskStartedAt, std::optional<base::Instant>(start));
    const auto timers = clock.activeTimers();
    ASSERT_EQ(timers.size(), 2u) << "the settings are not loaded yet, so no ping timer";
    EXPECT_EQ(timers[0].interval, 3600s);
    EXPECT_EQ(timers[0].due, start + 3600s);
    EXPECT_EQ(timers[1].interval, 60s);
    EXPECT_EQ(timers[1].due, start + 60s);
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(MainScreenStateTest, LoadNewLaunchCopiesTheSettingsThenStartsThePingTimer) {
    writeSettingsFile(
        R"({"kestro.startAt":"08:00","kestro.endAt":"","kestro.macaddr":"AaBb1234CcDd5678"})");
    credentials.entries["jiraToken"] = "secret-token";
    test::ConsoleCapture console;
    tracker->initState();
    clock.runPending();

    const TrackerFields& f = tracker->fields();
    EXPECT_EQ(f.jiraToken, "secret-token");
    EXPECT_EQ(f.startAt, "08:00");
    EXPECT_EQ(f.endAt, "") << "a stored empty text stays empty";
    EXPECT_EQ(f.dinnerStartAt, "13:30");
    EXPECT_EQ(f.dinnerEndAt, "14:30");
    EXPECT_EQ(tracker->reporter().macaddr(), "AaBb1234CcDd5678");
    EXPECT_EQ(console.lines(), std::vector<std::string>{"START NEW TIMER"});
    // Hourly and minute timers, the window poll, the process's idle poll, the pings.
    EXPECT_EQ(timerPeriods(), (std::vector<base::Microseconds>{3600s, 60s, 5s, 1s, 5s}));
    EXPECT_EQ(clock.activeTimers()[4].due, clock.nowUtc() + 5s);
}

TEST_F(MainScreenStateTest, FailedStartUpStopsBeforeThePingTimerButKeepsTheOtherTimers) {
    struct Case {
        const char* name;
        QByteArray file;
        const char* error;
    };
    const Case cases[] = {
        {"damaged file", "{", "Unhandled error: The settings file "},
        {"number out of range", R"({"kestro.startAt":"09:30","x":1e400})",
         "Unhandled error: The settings file "},
        {"member nested a hundred thousand levels deep",
         "{\"kestro.x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
         "Unhandled error: The settings file "},
        // Last: this file loads, and the store stays loaded for the cases after it.
        {"time that is not a text", R"({"kestro.startAt":930})",
         "Unhandled error: The setting \"startAt\" is not a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        writeSettingsFile(c.file);
        test::ConsoleCapture console;
        tracker->initState();
        clock.advance(20min);

        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_TRUE(console.containsLineStartingWith(c.error)) << console.lines()[0];
        EXPECT_EQ(timerPeriods(), (std::vector<base::Microseconds>{3600s, 60s}));
        EXPECT_EQ(tracker->fields().startAt, "09:30");
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.file) << "the settings file was overwritten";
        tracker->dispose();
    }
}

TEST_F(MainScreenStateTest, TrackerMadeAfterASaveStartsInTheSameOrderAsTheFirst) {
    // The settings screen has loaded the store and saved into it; the new main screen's
    // tracker then finds the store loaded.
    auto opened = store.obtain();
    clock.runPending();
    ASSERT_TRUE(opened.isSettled() && !opened.hasError());
    store.setText("startAt", "08:15");
    clock.runPending();

    test::ConsoleCapture console;
    tracker->initState();
    EXPECT_EQ(timerPeriods(), (std::vector<base::Microseconds>{3600s, 60s}))
        << "the start-up went on inside initState";
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(tracker->fields().startAt, "09:30");

    clock.runPending();
    EXPECT_EQ(tracker->fields().startAt, "08:15");
    EXPECT_EQ(console.lines(), std::vector<std::string>{"START NEW TIMER"});
    EXPECT_EQ(timerPeriods(), (std::vector<base::Microseconds>{3600s, 60s, 5s, 1s, 5s}));
}

TEST_F(MainScreenStateTest, StateUpdatesAskForOneRebuildAtTheNextFrame) {
    tracker->initState();
    clock.runPending();
    const int before = builds;
    EXPECT_GT(before, 0);

    tracker->reporter().onIdleStateChanged(true);  // two updates in one event
    EXPECT_EQ(builds, before) << "rebuilt inside the update instead of at the next frame";
    clock.runPending();
    EXPECT_EQ(builds, before + 1);
    EXPECT_TRUE(tracker->reporter().isIdle());
    EXPECT_TRUE(tracker->reporter().idleSeen());

    tracker->reporter().onIdleStateChanged(false);
    clock.runPending();
    EXPECT_EQ(builds, before + 2);
    EXPECT_FALSE(tracker->reporter().isIdle());
    EXPECT_FALSE(tracker->reporter().idleSeen());
}

TEST_F(MainScreenStateTest, DisposeStopsTheTrackersTimersAndItsWindowPoll) {
    tracker->initState();
    clock.runPending();
    ASSERT_EQ(clock.activeTimers().size(), 5u);

    tracker->dispose();
    // Only the idle poll of the process stays: the next tracker listens to it.
    EXPECT_EQ(timerPeriods(), std::vector<base::Microseconds>{1s});
    const int before = builds;
    clock.advance(2h);
    EXPECT_EQ(builds, before);
}

TEST_F(MainScreenStateTest, NothingReachesATrackerDisposedWhileItsStartUpWaits) {
    test::ConsoleCapture console;
    credentials.entries["jiraToken"] = "token";
    tracker->initState();  // the settings load is now waiting for the credential store
    tracker->reporter().onIdleStateChanged(true);
    tracker->dispose();
    const int before = builds;
    clock.advance(10s);

    EXPECT_EQ(tracker->fields().jiraToken, "") << "the settings reached a disposed tracker";
    EXPECT_TRUE(clock.activeTimers().empty()) << "a disposed tracker started its ping timer";
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(builds, before) << "a disposed tracker was rebuilt";
    EXPECT_TRUE(store.isLoaded()) << "the shared store itself finishes its load";
}

TEST_F(MainScreenStateTest, StateUpdateAfterDisposeIsRefused) {
    tracker->initState();
    tracker->dispose();
    EXPECT_THROW(tracker->reporter().onIdleStateChanged(true), std::logic_error);
    EXPECT_FALSE(tracker->reporter().isIdle());
}

TEST_F(MainScreenStateTest, ReportsTheForegroundApplicationAndIdlenessAsTheyChange) {
    tracker->initState();
    clock.runPending();
    const auto passes = [this](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            idleChecker->now += 1000;
            clock.advance(1s);
        }
    };
    struct Case {
        const char* title;
        const char* app;
        const char* processName;  // what the tracker reports afterwards
    };
    const Case cases[] = {
        {"Отчёт.docx - Word", "Word", "Word"},
        {"chat vinor_support", "Telegram", "Word"},  // hidden by the filter
        {"domain.txt - Editor", "Editor", "Word"},   // holds "main"
        {"Терминал", "xterm", "xterm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        windows.show(c.title, c.app, "/usr/bin/x");
        passes(5);
        EXPECT_EQ(tracker->reporter().processName(), c.processName);
    }

    passes(10);  // 30 s since the last input at the start
    EXPECT_TRUE(tracker->reporter().isIdle());
    EXPECT_TRUE(tracker->reporter().idleSeen());
    idleChecker->lastInput = idleChecker->now;
    passes(1);
    EXPECT_FALSE(tracker->reporter().isIdle());
    EXPECT_FALSE(tracker->reporter().idleSeen());
}

TEST_F(MainScreenStateTest, WindowAndIdleEventsOnTheirWayAtDisposeReachNobody) {
    std::vector<channels::MethodResult> waiting;
    channels.setHandler(std::string(channels::kActiveWindow),
                        [&](const channels::MethodCall&, const channels::MethodResult& result) {
                            waiting.push_back(result);
                        });
    tracker->initState();
    clock.runPending();
    clock.advance(5s);
    ASSERT_EQ(waiting.size(), 1u);
    test::ConsoleCapture console;
    systemIdle.onIdleStateChanged().add(true);
    waiting[0].success({{"title", "Отчёт"}, {"name", "Word"}});
    tracker->dispose();
    EXPECT_NO_THROW(clock.advance(1min));
    EXPECT_EQ(tracker->reporter().processName(), "");
    EXPECT_FALSE(tracker->reporter().isIdle());
    EXPECT_TRUE(console.lines().empty()) << console.lines().front();
    EXPECT_EQ(waiting.size(), 1u) << "the window poll outlived the tracker";
}

TEST_F(MainScreenStateTest, WindowHandlerTakesTheApplicationNameWithoutARebuild) {
    tracker->initState();
    clock.runPending();
    const int before = builds;

    tracker->reporter().onActiveWindow(windowTitled("notes.txt", "Текстовый редактор"));
    EXPECT_EQ(tracker->reporter().processName(), "Текстовый редактор");

    tracker->reporter().onActiveWindow(windowTitled("no application name"));
    tracker->reporter().onActiveWindow(std::nullopt);
    EXPECT_EQ(tracker->reporter().processName(), "Текстовый редактор");
    clock.runPending();
    EXPECT_EQ(builds, before);
}

}  // namespace
}  // namespace kestro::app::tracker
