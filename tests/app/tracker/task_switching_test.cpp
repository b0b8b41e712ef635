// Task switching and its worklog bookings, in virtual time.
#include <gtest/gtest.h>

#include <chrono>

#include "app/remote/jira_protocol.h"
#include "app/tracker/main_screen_state.h"
#include "tests/support/alert_recorder.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app::tracker {
namespace {

using namespace std::chrono_literals;

class TaskSwitchingTest : public ::testing::Test, protected test::TrackerHarness {
protected:
    void SetUp() override {
        queueSignIn();
        // Jira takes every booking: one left unanswered would hold back those after it.
        for (const char* key : {"KT-1", "KT-2", "KT-3", "KT-7"}) {
            for (int i = 0; i < 20; ++i) {
                http.queue(
                    {"POST", remote::worklogPath(key)},
                    test::FakeReply::json(
                        nlohmann::json{{"id", std::string(key) + "-" + std::to_string(i)}}.dump(),
                        201));
            }
        }
        tracker = std::make_unique<MainScreenState>(services());
        tracker->initState();
        clock.runPending();
        http.sent.clear();
    }

    void TearDown() override { tracker->dispose(); }

    // The worklogs sent so far, as issue key and the body's seconds.
    std::vector<std::pair<std::string, std::string>> bookings() const {
        std::vector<std::pair<std::string, std::string>> result;
        const std::string prefix = std::string(kJira) + "/rest/api/2/issue/";
        for (const auto& request : http.sent) {
            if (request.method == "POST" && request.url.starts_with(prefix)) {
                const std::string key =
                    request.url.substr(prefix.size(), request.url.size() - prefix.size() -
                                                          std::string("/worklog/").size());
                result.emplace_back(
                    key,
                    nlohmann::json::parse(request.body)["timeSpentSeconds"].get<std::string>());
            }
        }
        return result;
    }

    const TrackerFields& fields() const { return tracker->fields(); }

    test::AlertRecorder alerts{channels};  // the morning's reminders open here
    std::unique_ptr<MainScreenState> tracker;
};

using Bookings = std::vector<std::pair<std::string, std::string>>;

TEST_F(TaskSwitchingTest, SwitchingBooksTheEndingIntervalOnItsOwnTask) {
    tracker->changeJiraTask("KT-1");
    clock.advance(30min);
    test::ConsoleCapture console;
    EXPECT_TRUE(tracker->changeJiraTask("KT-2"));
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                  "Start change jira task", "Jira spent seconds: 1800", "Ready to API",
                  "Booking kept until Jira has it: KT-1, 1800 s", "End to API"}));
    EXPECT_EQ(bookings(), (Bookings{{"KT-1", "1800"}}));
    EXPECT_EQ(fields().jiraTaskName, "KT-2");
    EXPECT_TRUE(fields().isTracking);
    EXPECT_EQ(fields().minutesSinceSave, 0);
    EXPECT_EQ(fields().taskStartedAt, std::optional<base::Instant>(clock.nowUtc()));
}

TEST_F(TaskSwitchingTest, IntervalsUnderSixtyRoundedSecondsAreDropped) {
    struct Case {
        base::Microseconds interval;
        Bookings booked;
    };
    const Case cases[] = {
        {40s, {}},
        {59400ms, {}},
        {59499ms, {}},
        {59500ms, {{"KT-1", "60"}}},
        {60s, {{"KT-1", "60"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval.count());
        tracker->changeJiraTask("KT-1");
        http.sent.clear();
        clock.advance(c.interval);
        tracker->changeJiraTask("KT-2");
        clock.runPending();
        EXPECT_EQ(bookings(), c.booked);
        tracker->changeJiraTask("");
    }
}

TEST_F(TaskSwitchingTest, PressingTheRunningTaskBooksItAndBeginsItAnew) {
    tracker->changeJiraTask("KT-1");
    clock.advance(10min);
    tracker->changeJiraTask("KT-1");
    EXPECT_EQ(bookings(), (Bookings{{"KT-1", "600"}}));
    EXPECT_EQ(fields().jiraTaskName, "KT-1");
    EXPECT_EQ(fields().taskStartedAt, std::optional<base::Instant>(clock.nowUtc()));
}

TEST_F(TaskSwitchingTest, StoppingWithNothingRunningBooksNothingAndMovesTheIntervalOn) {
    clock.advance(50min);
    test::ConsoleCapture console;
    tracker->changeJiraTask("");
    EXPECT_EQ(console.lines().size(), 4u);
    EXPECT_EQ(console.lines()[1], "Jira spent seconds: 3000");
    EXPECT_TRUE(bookings().empty());
    EXPECT_FALSE(fields().isTracking);
    EXPECT_EQ(fields().jiraTaskName, "");
    EXPECT_EQ(fields().taskStartedAt, std::optional<base::Instant>(clock.nowUtc()));
}

TEST_F(TaskSwitchingTest, ARunningTaskIsBookedAtEveryHourlyTickAndWhenStopped) {
    // The hourly timer runs from the tracker's start, not from the choice of the task.
    clock.advance(50min);
    tracker->changeJiraTask("KT-7");
    clock.advance(3h + 5min);  // ticks at 1 h, 2 h and 3 h after the start
    tracker->changeJiraTask("");
    clock.advance(2h);  // nothing runs: the ticks book nothing
    EXPECT_EQ(bookings(),
              (Bookings{{"KT-7", "600"}, {"KT-7", "3600"}, {"KT-7", "3600"}, {"KT-7", "3300"}}));
    EXPECT_FALSE(fields().isTracking);
}

// A crash, a kill or a power cut loses at most the last minute: the interval that runs is
// on disk with a checkpoint every minute, and goes when the tracker ends.
TEST_F(TaskSwitchingTest, TheRunningIntervalIsOnDiskWhileItRunsAndBookedWhenTheTrackerEnds) {
    const base::Instant chosen = clock.nowUtc();
    tracker->changeJiraTask("KT-1");
    clock.advance(10min + 30s);
    const auto onDisk = app::booking::OutboxFile(outboxPath).read().running;
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(onDisk->issueKey, "KT-1");
    EXPECT_EQ(onDisk->startedAt, chosen);
    EXPECT_EQ(onDisk->reachedAt, chosen + 10min);
    EXPECT_EQ(onDisk->account.emailAddress, "ivan@kestro.example");

    tracker->changeJiraTask("KT-2");
    EXPECT_EQ(app::booking::OutboxFile(outboxPath).read().running->issueKey, "KT-2");
    clock.advance(5min);
    tracker->changeJiraTask("");
    EXPECT_FALSE(app::booking::OutboxFile(outboxPath).read().running.has_value());

    tracker->changeJiraTask("KT-3");
    clock.advance(7min);
    tracker->dispose();
    clock.runPending();
    EXPECT_EQ(bookings(), (Bookings{{"KT-1", "630"}, {"KT-2", "300"}, {"KT-3", "420"}}));
    EXPECT_FALSE(app::booking::OutboxFile(outboxPath).read().running.has_value());
    tracker = std::make_unique<MainScreenState>(services());
    tracker->initState();
}

TEST_F(TaskSwitchingTest, MinutesShowTheTimeSinceTheLastBookingOrChoice) {
    tracker->changeJiraTask("KT-1");
    clock.advance(29s);
    clock.advance(31s);  // the first minute tick, 60 s after the start, 60 s into the task
    EXPECT_EQ(fields().minutesSinceSave, 1);
    clock.advance(14min);
    EXPECT_EQ(fields().minutesSinceSave, 15);
}

TEST_F(TaskSwitchingTest, BookingCarriesTheValuesOfTheMomentItWasMade) {
    clock.setZone({3h, "MSK"});
    const base::Instant chosen = clock.nowUtc();
    tracker->changeJiraTask("KT-1");
    clock.advance(5min);
    tracker->changeJiraTask("KT-2");
    clock.advance(5min);
    tracker->changeJiraTask("");
    const auto first = std::find_if(http.sent.begin(), http.sent.end(), [](const auto& request) {
        return request.url == std::string(kJira) + remote::worklogPath("KT-1");
    });
    ASSERT_NE(first, http.sent.end());
    // Dated when the work began, in the user's zone then.
    EXPECT_EQ(first->body,
              remote::worklogBody("ivan@kestro.example", 300, remote::jiraTime(chosen, 3h)));
    EXPECT_EQ(remote::jiraTime(chosen, 3h), "2026-12-15T11:00:00.000+0300");
    EXPECT_EQ(bookings(), (Bookings{{"KT-1", "300"}, {"KT-2", "300"}}));
}

}  // namespace
}  // namespace kestro::app::tracker
