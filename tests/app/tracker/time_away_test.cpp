// Time away from the computer while a task runs, in virtual time in a zone three hours
// east of UTC: the booking up to when the user left, and the question when he is back.
#include <gtest/gtest.h>

#include <QFile>
#include <chrono>

#include "app/booking/outbox_file.h"
#include "app/remote/jira_protocol.h"
#include "app/tracker/main_screen_state.h"
#include "tests/support/alert_recorder.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app::tracker {
namespace {

using namespace std::chrono_literals;
using away::SessionEvent;

constexpr const char* kCount = "Учесть";
constexpr const char* kSkip = "Не учитывать";

struct Worklog {
    std::string key;
    std::string seconds;
    std::string started;

    bool operator==(const Worklog&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Worklog& worklog) {
    return out << worklog.key << " " << worklog.seconds << " s from " << worklog.started;
}

using Worklogs = std::vector<Worklog>;

class TimeAwayTest : public ::testing::Test, protected test::TrackerHarness {
protected:
    void SetUp() override { clock.setZone({3h, "MSK"}); }

    void TearDown() override {
        if (tracker && tracker->mounted()) {
            tracker->dispose();
        }
    }

    // A signed-in tracker at 11:00 local time; the reminders fall outside the test's hours.
    void start(const std::string& awayAfterMinutes = "10") {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(nlohmann::json{
            {"kestro.startAt", "23:50"},
            {"kestro.endAt", "23:59"},
            {"kestro.dinnerStartAt", "23:50"},
            {"kestro.dinnerEndAt", "23:59"},
            {"kestro.awayAfterMinutes",
             awayAfterMinutes}}.dump()));
        file.close();
        // The idle readings follow the virtual clock; input comes while the user is here.
        idleChecker->beforeRead = [this](test::FakeIdleChecker& checker) {
            checker.now = static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(clock.awakeTime()).count());
            if (present) {
                checker.lastInput = checker.now;
            }
        };
        queueSignIn();
        for (const char* key : {"KT-2", "KT-3"}) {
            for (int i = 0; i < 20; ++i) {
                http.queue(
                    {"POST", remote::worklogPath(key)},
                    test::FakeReply::json(
                        nlohmann::json{{"id", std::string(key) + std::to_string(i)}}.dump(), 201));
            }
        }
        tracker = std::make_unique<MainScreenState>(services());
        tracker->initState();
        clock.runPending();
        http.sent.clear();
    }

    // The worklogs sent so far.
    Worklogs worklogs() const {
        Worklogs result;
        const std::string prefix = std::string(kJira) + "/rest/api/2/issue/";
        for (const auto& request : http.sent) {
            if (request.method == "POST" && request.url.starts_with(prefix)) {
                const auto body = nlohmann::json::parse(request.body);
                result.push_back(
                    {request.url.substr(prefix.size(),
                                        request.url.find('/', prefix.size()) - prefix.size()),
                     body["timeSpentSeconds"].get<std::string>(),
                     body["started"].get<std::string>()});
            }
        }
        return result;
    }

    // The user leaves the keyboard and mouse alone from now on, or comes back to them.
    void leave() { present = false; }
    void comeBack() {
        present = true;
        clock.advance(1s);  // the idle detector's next look
    }
    void say(SessionEvent event) {
        session.say(event);
        clock.runPending();
    }

    test::AlertRecorder alerts{channels};
    test::ConsoleCapture console;
    std::unique_ptr<MainScreenState> tracker;
    bool present = true;
};

const std::string kAwayLine = "Time away from 11:20 to 12:27 (67 min) on KT-2";

struct Answer {
    const char* name;
    std::function<void(test::AlertRecorder&)> give;
    Worklogs away;
    std::string console;
};

class TimeAwayAnswerTest : public TimeAwayTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(TimeAwayAnswerTest, IdleTimeIsAskedAboutAndBookedOnlyAsTheUserAnswers) {
    const Answer& answer = GetParam();
    start();
    tracker->changeJiraTask("KT-2");  // 11:00
    clock.advance(20min);
    leave();
    // The hourly tick at 12:00 finds the user gone since 11:20: it books up to then.
    clock.advance(67min);
    EXPECT_EQ(worklogs(), (Worklogs{{"KT-2", "1200", "2026-12-15T11:00:00.000+0300"}}));
    EXPECT_TRUE(alerts.shown.empty());
    comeBack();  // 12:27:01
    ASSERT_EQ(alerts.openCount(), 1u);
    EXPECT_EQ(alerts.shown.back().title, "Уведомление");
    EXPECT_EQ(alerts.shown.back().message,
              "Вы отсутствовали с 11:20 до 12:27 (67 мин). Учесть это время в задаче KT-2?");
    EXPECT_EQ(alerts.shown.back().buttons, (std::vector<std::string>{kCount, kSkip}));
    // The same task goes on from the return, while the question waits.
    EXPECT_EQ(tracker->fields().jiraTaskName, "KT-2");
    EXPECT_EQ(tracker->fields().taskStartedAt, clock.nowUtc());
    clock.advance(2min);
    answer.give(alerts);
    clock.runPending();
    Worklogs expected{{"KT-2", "1200", "2026-12-15T11:00:00.000+0300"}};
    expected.insert(expected.end(), answer.away.begin(), answer.away.end());
    EXPECT_EQ(worklogs(), expected);
    EXPECT_EQ(console.count(answer.console), 1);
    tracker->changeJiraTask("");
    clock.runPending();
    expected.push_back({"KT-2", "120", "2026-12-15T12:27:01.000+0300"});
    EXPECT_EQ(worklogs(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    EachAnswer, TimeAwayAnswerTest,
    ::testing::Values(Answer{"counted",
                             [](test::AlertRecorder& a) { a.answerOldest(kCount); },
                             {{"KT-2", "4021", "2026-12-15T11:20:00.000+0300"}},
                             kAwayLine + " is booked, as the user asked"},
                      Answer{"not_counted",
                             [](test::AlertRecorder& a) { a.answerOldest(kSkip); },
                             {},
                             kAwayLine + " is not booked, as the user asked"},
                      Answer{"no_answer",
                             [](test::AlertRecorder& a) { a.closeOldest(); },
                             {},
                             kAwayLine + " is not booked: the question got no answer"}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

TEST_F(TimeAwayTest, ASecondTimeAwayIsAskedAfterTheFirstAndNamesTheTaskThatRanThen) {
    start();
    tracker->changeJiraTask("KT-2");
    clock.advance(10min);
    say(SessionEvent::Lock);
    clock.advance(20min);
    say(SessionEvent::Unlock);
    ASSERT_EQ(alerts.openCount(), 1u);
    // The user switches without answering, then the computer sleeps.
    tracker->changeJiraTask("KT-3");
    clock.advance(10min);
    say(SessionEvent::Sleep);
    clock.stepWall(30min);
    say(SessionEvent::Wake);
    EXPECT_EQ(alerts.openCount(), 1u);
    EXPECT_EQ(console.count("The computer is going to sleep"), 1);
    EXPECT_EQ(console.count("The computer has woken up"), 1);
    alerts.answerOldest(kCount);
    clock.runPending();
    ASSERT_EQ(alerts.openCount(), 1u);
    EXPECT_EQ(alerts.shown.back().message,
              "Вы отсутствовали с 11:40 до 12:10 (30 мин). Учесть это время в задаче KT-3?");
    alerts.answerOldest(kSkip);
    clock.runPending();
    EXPECT_EQ(worklogs(), (Worklogs{{"KT-2", "600", "2026-12-15T11:00:00.000+0300"},
                                    {"KT-3", "600", "2026-12-15T11:30:00.000+0300"},
                                    {"KT-2", "1200", "2026-12-15T11:10:00.000+0300"}}));
    // Nothing of the sleep went to KT-3's running interval either.
    EXPECT_EQ(tracker->fields().taskStartedAt, clock.nowUtc());
}

class TimeAwaySleepTest : public TimeAwayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TimeAwaySleepTest, ASleepOnlyTheClocksSawIsSettledBeforeAnythingIsBooked) {
    const bool pressRightAway = GetParam();  // "▶️" on another task before the next minute tick
    start();
    tracker->changeJiraTask("KT-2");  // 11:00
    clock.advance(5min);
    clock.stepWall(2h);
    if (pressRightAway) {
        tracker->changeJiraTask("KT-3");
    } else {
        clock.advance(1min);
    }
    clock.runPending();
    EXPECT_EQ(console.count("The clocks say the computer slept from 11:05 to 13:05"), 1);
    ASSERT_EQ(alerts.openCount(), 1u);
    EXPECT_EQ(alerts.shown.back().message,
              "Вы отсутствовали с 11:05 до 13:05 (120 мин). Учесть это время в задаче KT-2?");
    EXPECT_EQ(worklogs(), (Worklogs{{"KT-2", "300", "2026-12-15T11:00:00.000+0300"}}));
    alerts.answerOldest(kSkip);
}

INSTANTIATE_TEST_SUITE_P(FoundByTheMinuteTickOrAPress, TimeAwaySleepTest, ::testing::Bool());

TEST_F(TimeAwayTest, AClockSetBackTakesNothingFromTheRunningInterval) {
    start();
    tracker->changeJiraTask("KT-2");  // 11:00
    clock.advance(30min + 30s);
    clock.stepWall(-20min);
    clock.advance(31s);  // the minute tick sees the clock set back
    // What a kill -9 now would recover keeps its length too.
    const auto onDisk = booking::OutboxFile(outboxPath).read().running;
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_GE(onDisk->reachedAt - onDisk->startedAt, 30min);
    clock.advance(29min);
    tracker->changeJiraTask("");
    clock.runPending();
    EXPECT_EQ(
        console.count("The clock was set back by 1200 s; the running interval keeps its length"),
        1);
    // An hour of work, begun at 10:40 by the clock as it reads now.
    EXPECT_EQ(worklogs(), (Worklogs{{"KT-2", "3600", "2026-12-15T10:40:00.000+0300"}}));
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(TimeAwayTest, TheProgramEndingBeforeAnAnswerBooksNothingOfTheTimeAwayAndSaysSo) {
    start();
    tracker->changeJiraTask("KT-2");  // 11:00
    clock.advance(10min);
    say(SessionEvent::Lock);
    clock.advance(20min);
    say(SessionEvent::Unlock);
    ASSERT_EQ(alerts.openCount(), 1u);
    clock.advance(5min);
    say(SessionEvent::Lock);  // 11:35, and the session ends while locked
    clock.advance(30min);
    tracker->dispose();
    clock.runPending();
    EXPECT_EQ(console.count("Time away from 11:10 to 11:30 (20 min) on KT-2 is not booked: the "
                            "tracker ended before the question was answered"),
              1);
    EXPECT_EQ(console.count("Time away since 11:35 on KT-2 is not booked: the tracker ended "
                            "before the user was back"),
              1);
    EXPECT_EQ(worklogs(), (Worklogs{{"KT-2", "600", "2026-12-15T11:00:00.000+0300"},
                                    {"KT-2", "300", "2026-12-15T11:30:00.000+0300"}}));
    // An answer that comes after the end reaches nobody.
    alerts.answerOldest(kCount);
    clock.runPending();
    EXPECT_EQ(worklogs().size(), 2u);
}

TEST_F(TimeAwayTest, WhileTheUserIsAwayTheCheckpointsStayWhereHeLeft) {
    start();
    const base::Instant chosen = clock.nowUtc();
    tracker->changeJiraTask("KT-2");
    clock.advance(5min);
    leave();
    // Idle time under the threshold is work: the checkpoints go on.
    clock.advance(8min);
    EXPECT_EQ(booking::OutboxFile(outboxPath).read().running->reachedAt, chosen + 13min);
    clock.advance(32min);
    const auto held = booking::OutboxFile(outboxPath).read().running;
    ASSERT_TRUE(held.has_value());
    // A crash now would book up to the last input, not the time away after it.
    EXPECT_EQ(held->reachedAt, chosen + 5min);
    comeBack();
    alerts.answerOldest(kSkip);
    clock.advance(3min);
    const auto after = booking::OutboxFile(outboxPath).read().running;
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->startedAt, chosen + 45min + 1s);
    EXPECT_GT(after->reachedAt, after->startedAt + 2min);
}

// Windows counts the time asleep in its idle readings: the first look after a wake finds
// no input for the whole sleep, from before it.
TEST_F(TimeAwayTest, ASleepIsAskedAboutOnceWhateverTheIdleCounterDidMeanwhile) {
    start();
    const base::Instant origin = clock.nowUtc();
    idleChecker->beforeRead = [this, origin](test::FakeIdleChecker& checker) {
        checker.now = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.nowUtc() - origin).count() +
            100'000);
        if (present) {
            checker.lastInput = checker.now;
        }
    };
    clock.advance(2s);
    tracker->changeJiraTask("KT-2");  // 11:00:02
    clock.advance(5min);
    leave();
    clock.advance(2s);
    say(SessionEvent::Sleep);  // 11:05:04, the user's own "sleep"
    clock.stepWall(2h);
    say(SessionEvent::Wake);
    clock.advance(1s);  // the idle detector's first look after the wake
    comeBack();
    ASSERT_EQ(alerts.openCount(), 1u);
    alerts.answerOldest(kCount);
    clock.runPending();
    EXPECT_EQ(alerts.openCount(), 0u);
    tracker->changeJiraTask("");
    clock.runPending();
    EXPECT_EQ(worklogs(), (Worklogs{{"KT-2", "302", "2026-12-15T11:00:02.000+0300"},
                                    {"KT-2", "7200", "2026-12-15T11:05:04.000+0300"}}));
}

TEST_F(TimeAwayTest, AnInputBetweenTheTwoIdleReadingsIsNoIdleTime) {
    start();
    tracker->changeJiraTask("KT-2");  // 11:00
    clock.advance(30min);
    // The last input read a moment after "now": a key pressed between the two readings.
    bool raced = false;
    const auto follow = idleChecker->beforeRead;
    idleChecker->beforeRead = [&](test::FakeIdleChecker& checker) {
        follow(checker);
        if (!std::exchange(raced, true)) {
            checker.lastInput = checker.now + 16;
        }
    };
    clock.advance(3s);
    tracker->changeJiraTask("");
    clock.runPending();
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(worklogs(), (Worklogs{{"KT-2", "1803", "2026-12-15T11:00:00.000+0300"}}));
}

// The system said it before sleeping, but the loop passed it on only after the wake, when
// the clocks had found the sleep already.
TEST_F(TimeAwayTest, ASleepSaidBeforeItAndHeardAfterItIsAskedAboutOnce) {
    start();
    tracker->changeJiraTask("KT-2");  // 11:00
    clock.advance(5min + 30s);
    clock.advance(30s);  // the minute tick's look at 11:06
    session.say(SessionEvent::Sleep);
    clock.stepWall(2h);
    // Heard only now, after the wake: the look at the clocks it brings finds the sleep first.
    clock.advance(1min);
    say(SessionEvent::Wake);
    ASSERT_EQ(alerts.openCount(), 1u);
    alerts.answerOldest(kCount);
    clock.runPending();
    EXPECT_EQ(alerts.openCount(), 0u);
    EXPECT_EQ(worklogs(), (Worklogs{{"KT-2", "360", "2026-12-15T11:00:00.000+0300"},
                                    {"KT-2", "7200", "2026-12-15T11:06:00.000+0300"}}));
}

TEST_F(TimeAwayTest, ATrackerThatEndsAsksNothingAndSaysWhatIsNotBooked) {
    start();
    tracker->changeJiraTask("KT-2");  // 11:00
    clock.advance(5min);
    clock.stepWall(2h);  // a sleep nobody told of, found only when the tracker ends
    tracker->dispose();
    clock.runPending();
    EXPECT_EQ(alerts.openCount(), 0u);
    EXPECT_EQ(console.count("Time away from 11:05 to 13:05 (120 min) on KT-2 is not booked: the "
                            "tracker ended before the question was answered"),
              1);
    EXPECT_EQ(worklogs(), (Worklogs{{"KT-2", "300", "2026-12-15T11:00:00.000+0300"}}));
}

struct Setting {
    const char* text;
    base::Microseconds idle;
    bool asked;
    bool saysDefault;
};

class TimeAwaySettingTest : public TimeAwayTest, public ::testing::WithParamInterface<Setting> {};

TEST_P(TimeAwaySettingTest, TheSettingDecidesHowLongIdleTimeIsWorkAndWithoutATaskNothingIsAsked) {
    const Setting& setting = GetParam();
    start(setting.text);
    tracker->changeJiraTask("KT-2");
    clock.advance(30s);
    leave();
    clock.advance(setting.idle);
    comeBack();
    EXPECT_EQ(alerts.openCount(), setting.asked ? 1u : 0u);
    EXPECT_EQ(console.count("The setting awayAfterMinutes \"" + std::string(setting.text) +
                            "\" is not a whole number of minutes from 0 up; 10 is used"),
              setting.saysDefault ? 1 : 0);
    if (setting.asked) {
        alerts.answerOldest(kSkip);
    }
    tracker->changeJiraTask("");
    leave();
    clock.advance(1h);
    comeBack();
    EXPECT_EQ(alerts.openCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TimeAwaySettingTest,
    ::testing::Values(Setting{"10", 9min, false, false}, Setting{"10", 11min, true, false},
                      Setting{"1", 2min, true, false}, Setting{"0", 3h, false, false},
                      Setting{"abc", 11min, true, true}, Setting{"", 9min, false, true}));

}  // namespace
}  // namespace kestro::app::tracker
