// The work-day reminders of the minute tick, in virtual time in a zone three hours east
// of UTC.
#include <gtest/gtest.h>

#include <QFile>
#include <chrono>

#include "app/tracker/main_screen_state.h"
#include "tests/support/alert_recorder.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app::tracker {
namespace {

using namespace std::chrono_literals;

const std::string kWorkStart = "Рабочий день начался. Пожалуйста, включите трекинг.";
const std::string kWorkEnd =
    "Рабочий день закончился. Не забудьте выключить трекинг или закрыть приложение, когда "
    "завершите работу.";
const std::string kDinnerStart = "Обед начался, вы можете выключить трекинг.";
const std::string kDinnerEnd = "Обед закончился. Пожалуйста, включите трекинг.";

class RemindersTest : public ::testing::Test, protected test::TrackerHarness {
protected:
    static constexpr base::Microseconds kOffset = 3h;

    void SetUp() override { clock.setZone({kOffset, "MSK"}); }
    void TearDown() override {
        if (tracker && tracker->mounted()) {
            tracker->dispose();
        }
    }

    // Starts a tracker, signed in, at this local time of 2026-12-16.
    void startAt(base::Microseconds localTimeOfDay, const QByteArray& settings = {}) {
        if (!settings.isEmpty()) {
            QFile file(settingsPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        // The day after the virtual clock's start, so that any time of it lies ahead.
        const base::Instant target =
            base::Instant(std::chrono::sys_days(2026y / 12 / 16)) + localTimeOfDay - kOffset;
        ASSERT_GE(target, clock.nowUtc());
        clock.advance(target - clock.nowUtc());
        queueSignIn();
        tracker = std::make_unique<MainScreenState>(services());
        tracker->initState();
        clock.runPending();
    }

    const TrackerFields& fields() const { return tracker->fields(); }

    test::AlertRecorder alerts{channels};
    std::unique_ptr<MainScreenState> tracker;
};

TEST_F(RemindersTest, WorkStartComesAtTheFirstTickPastTheMinuteOfStartAt) {
    startAt(9h + 29min + 10s);
    clock.advance(60s);  // 09:30:10 reads 09:30: not later than 09:30
    EXPECT_TRUE(alerts.shown.empty());
    clock.advance(60s);  // 09:31:10
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].title, "Уведомление");
    EXPECT_EQ(alerts.shown[0].message, kWorkStart);
    EXPECT_TRUE(fields().workStartNotified) << "the flag is set before the alert closes";
    alerts.closeOldest();
    clock.advance(10min);
    EXPECT_EQ(alerts.shown.size(), 1u) << "a reminder is shown once per tracker";
}

TEST_F(RemindersTest, StartInTheAfternoonShowsWorkStartThenDinnerEndInTheSameTick) {
    startAt(15h);
    clock.advance(60s);
    EXPECT_EQ(alerts.messages(), std::vector<std::string>{kWorkStart});
    EXPECT_EQ(fields().minutesSinceSave, 0) << "the minutes wait for the last alert of the tick";
    alerts.closeOldest();
    clock.runPending();
    EXPECT_EQ(alerts.messages(), (std::vector<std::string>{kWorkStart, kDinnerEnd}));
    alerts.closeOldest();
    clock.runPending();
    EXPECT_EQ(fields().minutesSinceSave, 1);
}

TEST_F(RemindersTest, TrackingThroughTheDayShowsLunchAndEveningOnce) {
    startAt(9h);
    tracker->changeJiraTask("KT-1");
    clock.advance(4h + 44min);  // to 13:44 while tracking
    EXPECT_EQ(alerts.messages(), std::vector<std::string>{kDinnerStart});
    alerts.closeOldest();
    clock.advance(1h);  // 14:44, still tracking: the end of lunch waits for a stop
    EXPECT_EQ(alerts.messages(), std::vector<std::string>{kDinnerStart});
    clock.advance(4h);  // 18:44
    EXPECT_EQ(alerts.messages(), (std::vector<std::string>{kDinnerStart, kWorkEnd}));
    // Stopped while the evening's alert is open: when it closes, its tick goes on and reads
    // the tracking state anew, so the end of lunch is due from that same tick.
    tracker->changeJiraTask("");
    alerts.closeOldest();
    clock.runPending();
    EXPECT_EQ(alerts.messages(), (std::vector<std::string>{kDinnerStart, kWorkEnd, kDinnerEnd}));
    clock.advance(60s);  // the next tick: the start of the day, for a stopped tracker
    EXPECT_EQ(alerts.messages(),
              (std::vector<std::string>{kDinnerStart, kWorkEnd, kDinnerEnd, kWorkStart}));
    clock.advance(1h);
    EXPECT_EQ(alerts.shown.size(), 4u);
}

TEST_F(RemindersTest, AnAlertLeftOpenHoldsBackNothingElse) {
    startAt(14h + 20min);
    tracker->changeJiraTask("KT-1");
    tracker->changeJiraTask("");  // the minutes count from here
    clock.advance(60s);           // 14:21: the start of the day, left open
    ASSERT_EQ(alerts.openCount(), 1u);
    http.sent.clear();
    clock.advance(9min);  // 14:30
    EXPECT_EQ(fields().minutesSinceSave, 10) << "later ticks still refresh the minutes";
    EXPECT_EQ(http.count({"POST", "/api/tracker/ping/"}), 108) << "pings go on";
    clock.advance(60s);  // 14:31: the end of lunch from a tick of its own
    EXPECT_EQ(alerts.openCount(), 2u);
    EXPECT_EQ(alerts.messages(), (std::vector<std::string>{kWorkStart, kDinnerEnd}));
    clock.advance(45min);  // 15:16, before the hourly tick moves the interval on
    EXPECT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(fields().minutesSinceSave, 56);
}

TEST_F(RemindersTest, ATimeThatIsNotHoursAndMinutesStopsTheRemindersAndTheRefresh) {
    startAt(12h, R"({"kestro.startAt":"9.30"})");
    test::ConsoleCapture console;
    tracker->changeJiraTask("");
    clock.advance(3min);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(fields().minutesSinceSave, 0);
    EXPECT_EQ(console.count("Unhandled error: The time \"9.30\" is not hours and minutes (HH:mm)"),
              3);
    tracker->changeJiraTask("KT-1");
    clock.advance(2min);
    tracker->changeJiraTask("KT-1");
    EXPECT_EQ(fields().minutesSinceSave, 0) << "only a task switch refreshes them now";
}

TEST_F(RemindersTest, AnAlertThatCannotBeShownEndsTheTickWithItsFlagSet) {
    startAt(10h);
    channels.setHandler(std::string(channels::kAlertDialog), nullptr);
    test::ConsoleCapture console;
    clock.advance(60s);
    EXPECT_TRUE(fields().workStartNotified);
    EXPECT_TRUE(console.containsLineStartingWith("Unhandled error: No handler for method show"));
    EXPECT_EQ(fields().minutesSinceSave, 0);
}

}  // namespace
}  // namespace kestro::app::tracker
