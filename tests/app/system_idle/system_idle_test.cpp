// The idle detector's decision and its poll, on readings that the test sets.
#include "app/system_idle/system_idle.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/console_capture.h"
#include "tests/support/fake_idle_checker.h"
#include "tests/support/virtual_clock.h"

namespace kestro::app::system_idle {
namespace {

using namespace std::chrono_literals;

// isIdle takes two 32-bit millisecond counters and a threshold in seconds, and returns true only
// when the time since the last input is strictly more than that threshold. Across the wrap,
// kWrap-295 to 1000 is 295 ms up to kWrap, 1 more to 0, and 1000 after, 1296 ms in all. A last
// input 16 ms after now counts as no idle time, not as a wrap of almost fifty days. 24 days,
// 2,073,600,000 ms, is still idle.
TEST(IsIdle, MoreThanTheThresholdSinceTheLastInputWrappingCounterIncluded) {
    constexpr std::uint32_t kWrap = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::uint32_t now;
        std::uint32_t lastInput;
        bool idle;
    };
    const Case cases[] = {
        {"10,000 ms: not more than 10 s", 1'010'000, 1'000'000, false},
        {"10,001 ms", 1'010'001, 1'000'000, true},
        {"just now", 5'000, 5'000, false},
        {"296 ms before the wrap, 1000 ms after: 1296 ms", 1000, kWrap - 295, false},
        {"20 s across the wrap", 10'000, kWrap - 9'999, true},
        {"since the system started (no input ever)", 3'600'000, 0, true},
        {"the last input read a moment after now: none since", 1'000'000, 1'000'016, false},
        {"24 days: still idle", 24u * 24 * 3600 * 1000 + 5000, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The threshold 10 stands for the "10 s" in the case names.
        EXPECT_EQ(isIdle(c.now, c.lastInput, 10), c.idle);
    }
}

// checker stays a raw pointer after systemIdle takes ownership, so tests can set its readings for
// as long as systemIdle lives. Members are built in order, so both listeners subscribe to a
// systemIdle that already exists.
class SystemIdleTest : public ::testing::Test {
protected:
    // Moves the platform's millisecond counter with the virtual clock, one tick a second.
    void secondsPass(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            // The counter moves before the clock, so a poll that fires on the advance reads the
            // new value.
            checker->now += 1000;
            clock.advance(1s);
        }
    }

    test::VirtualClock clock;
    test::FakeIdleChecker* checker = new test::FakeIdleChecker(clock);
    SystemIdle systemIdle{std::unique_ptr<test::FakeIdleChecker>(checker)};
    std::vector<bool> first;
    std::vector<bool> second;
    base::Subscription a =
        systemIdle.onIdleStateChanged().listen([this](bool v) { first.push_back(v); });
    base::Subscription b =
        systemIdle.onIdleStateChanged().listen([this](bool v) { second.push_back(v); });
};

TEST_F(SystemIdleTest, PublishesEachChangeOnceToEveryListener) {
    // Input is at start, so idle is published on the 11th second, when 11,000 ms exceeds 10,000.
    // The key set 200 ms ahead of the counter is 800 ms in the past after the next tick. 10 + 1 +
    // 30 + 1 seconds give the 42 reads.
    auto initialized = systemIdle.initialize();
    clock.runPending();
    ASSERT_TRUE(initialized.isSettled());
    secondsPass(10);
    EXPECT_TRUE(first.empty()) << "10 s without input is not yet idle";
    secondsPass(1);
    EXPECT_EQ(first, std::vector<bool>{true});
    secondsPass(30);  // many idle ticks, one event
    EXPECT_EQ(first, std::vector<bool>{true});
    checker->lastInput = checker->now + 200;  // a key pressed in this second
    secondsPass(1);
    EXPECT_EQ(first, (std::vector<bool>{true, false}));
    EXPECT_EQ(second, first);
    EXPECT_EQ(checker->reads, 42) << "one reading a second";
}

TEST_F(SystemIdleTest, EachChangeSaysWhenTheLastInputWasOnTheWallClock) {
    std::vector<IdleChange> changes;
    base::Subscription listening = systemIdle.onIdleChanged().listen(
        [&](const IdleChange& change) { changes.push_back(change); });
    // A key 300 ms before the 2 s counter leaves 10,300 ms of idle time at 12 s, so idle is
    // published with start+2s-300ms. The next key is 400 ms past the 14 s counter,
    // start+14s+400ms, written here as 15s-1s.
    systemIdle.initialize().detach();
    const base::Instant start = clock.nowUtc();
    secondsPass(2);
    checker->lastInput = checker->now - 300;  // a key 300 ms before the second tick
    secondsPass(12);
    checker->lastInput = checker->now + 400;  // and one in the next second
    secondsPass(1);
    EXPECT_EQ(changes, (std::vector<IdleChange>{{true, start + 2s - 300ms},
                                                {false, start + 15s - 1s + 400ms}}));
}

TEST_F(SystemIdleTest, AnIdlePeriodAcrossTheWrapOfTheCounterStaysIdle) {
    // The counter starts 25 s before its wrap. Idle comes at 11 s, and passing zero near 25 s
    // publishes nothing, because the time since input is still counted across the wrap, ending
    // near 5,999 ms.
    checker->now = 0xFFFFFFFFu - 25'000;
    checker->lastInput = checker->now;
    systemIdle.initialize().detach();
    secondsPass(11);
    EXPECT_EQ(first, std::vector<bool>{true});
    secondsPass(20);  // the counter wraps meanwhile
    EXPECT_LT(checker->now, 10'000u);
    EXPECT_EQ(first, std::vector<bool>{true});
}

TEST_F(SystemIdleTest, InitializingAgainKeepsOnePoll) {
    // A second initialize leaves a single timer, and three seconds give three reads.
    systemIdle.initialize().detach();
    systemIdle.initialize().detach();
    clock.runPending();
    EXPECT_EQ(clock.activeTimers().size(), 1u);
    secondsPass(3);
    EXPECT_EQ(checker->reads, 3);
}

TEST_F(SystemIdleTest, APlatformThatCannotTellSaysSoOnceAndPublishesNothing) {
    // A checker that cannot read makes initialize succeed anyway and log only once, although it is
    // called twice. Nothing is then read or published, so listeners never hear of idleness.
    checker->unreadable = "no X display to ask";
    test::ConsoleCapture console;
    auto initialized = systemIdle.initialize();
    systemIdle.initialize().detach();
    clock.runPending();
    EXPECT_TRUE(initialized.isSettled());
    EXPECT_FALSE(initialized.hasError()) << "the reports go on without idleness";
    secondsPass(60);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(checker->reads, 0);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"Idle time cannot be read here (no X display to ask); the "
                                       "reports say the user is active"});
}

// A platform that stops answering (an X server that ended) counts the user as active from
// then on, says so once, and is asked again every few seconds until it answers.
TEST_F(SystemIdleTest, APlatformThatGoesAwayCountsTheUserActiveUntilItAnswersAgain) {
    // Idle is published at 12 s, with start as the last input. Going away publishes active once
    // and reuses start as its input time. The poll timer gives way to one reopen timer, so 60 s
    // bring one open for each kReopenEvery and no reads.
    std::vector<IdleChange> changes;
    base::Subscription listening = systemIdle.onIdleChanged().listen(
        [&](const IdleChange& change) { changes.push_back(change); });
    test::ConsoleCapture console;
    systemIdle.initialize().detach();
    const base::Instant start = clock.nowUtc();
    secondsPass(12);
    ASSERT_EQ(first, std::vector<bool>{true});

    checker->goneAway = "the X server went away";
    checker->unreadable = "no X display to ask";
    secondsPass(1);
    EXPECT_EQ(first, (std::vector<bool>{true, false})) << "a user nobody can see is active";
    EXPECT_EQ(changes, (std::vector<IdleChange>{{true, start}, {false, start}}))
        << "no input is made up: the last one known stays the last";
    EXPECT_EQ(clock.activeTimers().size(), 1u) << "the poll stops; one retry runs";
    const int readsWhenGone = checker->reads;
    const int opensWhenGone = checker->opens;
    secondsPass(60);
    EXPECT_EQ(checker->reads, readsWhenGone) << "nothing is read while it is away";
    EXPECT_EQ(checker->opens - opensWhenGone,
              60 / std::chrono::duration_cast<std::chrono::seconds>(SystemIdleChecker::kReopenEvery)
                       .count());
    EXPECT_EQ(first, (std::vector<bool>{true, false}));

    // Once unreadable is cleared, a reopen succeeds within the 5 s. Polling resumes, and idle
    // returns after 11 more reads, counted from the input set at that moment. The console holds
    // exactly the two lines for going away and coming back.
    checker->unreadable.reset();
    checker->lastInput = checker->now;
    secondsPass(5);
    EXPECT_EQ(clock.activeTimers().size(), 1u) << "the poll again, and no retry";
    const int readsWhenBack = checker->reads;
    secondsPass(11);
    EXPECT_EQ(checker->reads - readsWhenBack, 11);
    EXPECT_EQ(first, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"Idle time cannot be read any more (the X server went "
                                        "away); the reports say the user is active until it can",
                                        "Idle time can be read again"}));
}

// A platform that wakes the checker only when the state may change: no poll runs, the
// same decision and the same two publications follow each word of it, and one that goes
// away and comes back watches again.
TEST_F(SystemIdleTest, APlatformThatTellsOfChangesIsNeverPolled) {
    // Although initialize runs twice, the checker is asked once to watch at 10,000 ms, and no
    // timer starts.
    checker->watches = true;
    std::vector<IdleChange> changes;
    base::Subscription listening = systemIdle.onIdleChanged().listen(
        [&](const IdleChange& change) { changes.push_back(change); });
    test::ConsoleCapture console;
    systemIdle.initialize().detach();
    systemIdle.initialize().detach();
    const base::Instant start = clock.nowUtc();
    EXPECT_EQ(checker->watchedThresholds, std::vector<std::uint32_t>{10'000});
    EXPECT_TRUE(clock.activeTimers().empty());

    struct Step {
        const char* name;
        std::uint32_t sinceInput;  // at the moment the platform speaks, 20 s after the last
        std::vector<bool> published;
    };
    const Step steps[] = {
        {"10,000 ms: not yet", 10'000, {}},
        {"10,001 ms", 10'001, {true}},
        {"the same said twice", 15'000, {true}},
        {"input", 0, {true, false}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Only the input step moves the clock, by 1 ms, so the active change is stamped start+1ms.
        // The idle change is start-10,001ms, since lastInput was set that far back at start.
        clock.advance(std::chrono::milliseconds(step.sinceInput == 0 ? 1 : 0));
        checker->lastInput = checker->now - step.sinceInput;
        checker->tell();
        clock.runPending();
        // The same rule as the poll decides: 10,000 ms is not idle and 10,001 ms is, and a
        // repeated idle reading publishes nothing new.
        EXPECT_EQ(first, step.published);
    }
    EXPECT_EQ(changes, (std::vector<IdleChange>{{true, start - 10'001ms}, {false, start + 1ms}}));
    secondsPass(600);
    EXPECT_EQ(checker->reads, 0) << "never polled";
    EXPECT_TRUE(clock.activeTimers().empty());

    // Going away drops the watch and starts only a retry timer. Within 5 s the watch is set again
    // at the same threshold and the timer ends, leaving two console lines.
    checker->goAway("the X server went away");
    EXPECT_EQ(clock.activeTimers().size(), 1u) << "the retry alone";
    secondsPass(5);
    EXPECT_EQ(checker->watchedThresholds, (std::vector<std::uint32_t>{10'000, 10'000}));
    EXPECT_TRUE(clock.activeTimers().empty());
    EXPECT_EQ(console.lines().size(), 2u) << ::testing::PrintToString(console.lines());
}

}  // namespace
}  // namespace kestro::app::system_idle
