/*
 * Drives AwayState with scripted events at wall-clock and awake seconds counted from a fixed 10:00
 * instant. For each script it checks the times away each call closes, the sleeps inferred from the
 * two clocks alone, and how far the wall clock was set back. The table test covers sleep, lock and
 * idle, each told once, twice or not at all, and how they overlap. The other tests cover a clock
 * that is set back, the state's answers about what is open, and parsing of the threshold setting.
 */
#include "app/away/away_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestro::app::away {
namespace {

using namespace std::chrono_literals;

// The fixed reference instant at 10:00; every span below is in seconds from it.
const base::Instant kT0 = base::Instant(
    std::chrono::sys_days(std::chrono::year(2026) / std::chrono::December / 16) + 10h);

base::Instant at(std::int64_t seconds) {
    return kT0 + std::chrono::seconds(seconds);
}

// One thing the state is told, at a wall-clock second from 10:00 and an awake second (the
// awake clock stands still while the computer sleeps).
struct Event {
    // Check, Sleep, Wake and Acted pass the awake reading to the state; the other kinds use only
    // the wall second.
    enum Kind { Check, Sleep, Wake, Lock, Unlock, Idle, Input, Acted } kind;
    std::int64_t wall;
    // Defaults to 0 for the kinds that ignore it.
    std::int64_t awake = 0;
};

struct Span {
    std::int64_t begin;
    std::int64_t end;
    bool operator==(const Span&) const = default;
};

// Lets gtest print spans in failure messages.
std::ostream& operator<<(std::ostream& out, const Span& span) {
    return out << "[" << span.begin << ", " << span.end << "]";
}

struct Outcome {
    std::vector<Span> away;    // the times away the events ended, in order
    std::vector<Span> sleeps;  // the sleeps only the clocks told of
    std::int64_t setBack = 0;  // seconds, summed over the checks
};

// Feeds each event to the matching AwayState call and keeps every time away a call reports as
// ended, so the result lists them in the order they closed.
Outcome run(const std::vector<Event>& events, AwayState& state) {
    Outcome outcome;
    const auto seconds = [](base::Instant instant) {
        return std::chrono::duration_cast<std::chrono::seconds>(instant - kT0).count();
    };
    const auto note = [&](const std::optional<TimeAway>& ended) {
        if (ended) {
            outcome.away.push_back({seconds(ended->begin), seconds(ended->end)});
        }
    };
    for (const Event& event : events) {
        const base::Microseconds awake = std::chrono::seconds(event.awake);
        switch (event.kind) {
            case Event::Check: {
                // A single check may report an inferred sleep, a set-back and a closed time away,
                // all at once.
                const ClockCheck check = state.checkClocks(at(event.wall), awake);
                if (check.sleep) {
                    outcome.sleeps.push_back(
                        {seconds(check.sleep->begin), seconds(check.sleep->end)});
                }
                // Truncated to whole seconds before it is summed.
                outcome.setBack +=
                    std::chrono::duration_cast<std::chrono::seconds>(check.setBack).count();
                note(check.ended);
                break;
            }
            case Event::Sleep:
                note(state.sleepBegan(at(event.wall), awake));
                break;
            case Event::Wake:
                note(state.woke(at(event.wall), awake));
                break;
            case Event::Lock:
                note(state.locked(at(event.wall)));
                break;
            case Event::Unlock:
                note(state.unlocked(at(event.wall)));
                break;
            case Event::Idle:
                note(state.idleBegan(at(event.wall)));
                break;
            case Event::Input:
                note(state.inputSeen(at(event.wall)));
                break;
            case Event::Acted:
                note(state.userActed(at(event.wall), awake));
                break;
        }
    }
    return outcome;
}

TEST(AwayState, SpansOfSleepLockAndIdleMakeOneTimeAwayEachWhateverToldOfThem) {
    struct Case {
        const char* name;
        base::Microseconds awayAfter;
        std::vector<Event> events;
        std::vector<Span> away;
        // Lists only sleeps inferred from the clocks; sleeps the system told of do not appear
        // here.
        std::vector<Span> sleeps = {};
    };
    const base::Microseconds tenMinutes = 10min;
    // Worked example of an unannounced sleep: between the checks at wall 60 and 3700 the awake
    // clock moved only 60 s, so the sleep runs from the earlier look at 60 to 3700 − 60 = 3640. In
    // the last case, a wall gain of 60 s over awake time is taken as a correction, not as sleep.
    // Idle counts as away once it lasts the threshold: from 100 to 700 is exactly 600 s and
    // counts, while 100 to 699 does not.
    const std::vector<Case> cases = {
        {"a sleep the system told of",
         tenMinutes,
         {{Event::Check, 0, 0},
          {Event::Sleep, 600, 600},
          {Event::Wake, 4200, 600},
          {Event::Check, 4230, 630}},
         {{600, 4200}}},
        {"a sleep nobody told of: from the look before it",
         tenMinutes,
         {{Event::Check, 0, 0}, {Event::Check, 60, 60}, {Event::Check, 3700, 120}},
         {{60, 3640}},
         {{60, 3640}}},
        {"a sleep told twice, and its wake-up twice",
         tenMinutes,
         {{Event::Check, 0, 0},
          {Event::Sleep, 30, 30},
          {Event::Sleep, 35, 35},
          {Event::Wake, 3630, 35},
          {Event::Wake, 3631, 36},
          {Event::Check, 3660, 65}},
         {{30, 3630}}},
        {"a wake-up nobody told of: ended by the next look",
         tenMinutes,
         {{Event::Check, 0, 0}, {Event::Sleep, 30, 30}, {Event::Check, 3660, 60}},
         {{30, 3630}},
         {{30, 3630}}},
        {"a sleep that never came: the computer ran on",
         tenMinutes,
         {{Event::Check, 0, 0},
          {Event::Sleep, 30, 30},
          {Event::Check, 60, 60},
          {Event::Check, 100, 100}},
         {}},
        {"a lock", tenMinutes, {{Event::Lock, 600}, {Event::Unlock, 1800}}, {{600, 1800}}},
        {"a lock told twice",
         tenMinutes,
         {{Event::Lock, 600}, {Event::Lock, 700}, {Event::Unlock, 1800}, {Event::Unlock, 1900}},
         {{600, 1800}}},
        {"a lock under a minute is work",
         tenMinutes,
         {{Event::Lock, 600}, {Event::Unlock, 650}},
         {}},
        {"idle past the threshold, from the last input",
         tenMinutes,
         {{Event::Idle, 100}, {Event::Input, 700}},
         {{100, 700}}},
        {"idle under the threshold is work",
         tenMinutes,
         {{Event::Idle, 100}, {Event::Input, 699}},
         {}},
        {"threshold 0: idle is never away", 0min, {{Event::Idle, 100}, {Event::Input, 7300}}, {}},
        {"threshold 0: idle does not stretch a lock either",
         0min,
         {{Event::Idle, 100}, {Event::Lock, 400}, {Event::Unlock, 1800}, {Event::Input, 1790}},
         {{400, 1800}}},
        {"a lock while idle: from the last input to the unlock",
         tenMinutes,
         {{Event::Idle, 100}, {Event::Lock, 400}, {Event::Input, 1790}, {Event::Unlock, 1800}},
         {{100, 1800}}},
        {"idle that ended before the lock is work",
         tenMinutes,
         {{Event::Idle, 100}, {Event::Input, 300}, {Event::Lock, 400}, {Event::Unlock, 1800}},
         {{400, 1800}}},
        {"a sleep inside a lock, and idle across both",
         tenMinutes,
         {{Event::Check, 0, 0},
          {Event::Idle, 500, 510},
          {Event::Lock, 600, 600},
          {Event::Sleep, 700, 700},
          {Event::Wake, 4000, 700},
          {Event::Check, 4010, 710},
          {Event::Input, 4090, 790},
          {Event::Unlock, 4100, 800}},
         {{500, 4100}}},
        {"a sleep nobody told of while idle: the time away lasts until the input",
         tenMinutes,
         {{Event::Check, 0, 0},
          {Event::Idle, 10, 20},
          {Event::Check, 60, 60},
          {Event::Check, 3700, 120},
          {Event::Input, 3710, 130}},
         {{10, 3710}},
         {{60, 3640}}},
        {"two times away, one after the other",
         tenMinutes,
         {{Event::Lock, 600}, {Event::Unlock, 1800}, {Event::Lock, 3000}, {Event::Unlock, 4000}},
         {{600, 1800}, {3000, 4000}}},
        {"a press of the program's control ends a lock whose unlock went unsaid",
         tenMinutes,
         {{Event::Lock, 600}, {Event::Acted, 2000, 2000}},
         {{600, 2000}}},
        {"a wall clock a minute ahead of the awake time is corrected, not asleep",
         tenMinutes,
         {{Event::Check, 0, 0}, {Event::Check, 120, 60}, {Event::Check, 180, 120}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AwayState state(c.awayAfter);
        const Outcome outcome = run(c.events, state);
        EXPECT_EQ(outcome.away, c.away);
        EXPECT_EQ(outcome.sleeps, c.sleeps);
        // Whatever the events, each case ends with nothing still open.
        EXPECT_EQ(state.openSince(), std::nullopt);
    }
}

TEST(AwayState, AClockSetBackMovesWhatIsOpenWithItSoThatNoTimeIsLost) {
    AwayState state(10min);
    // Idle since 10:01:40; at 10:08:20 the clock is set back by 20 minutes.
    const Outcome outcome = run({{Event::Check, 0, 0},
                                 {Event::Idle, 100, 110},
                                 {Event::Check, 500 - 1200, 500},
                                 {Event::Input, 700 - 1200, 700}},
                                state);
    // Worked numbers: from the check at 0 to the next one the awake clock moves 500 s, but the
    // wall clock reads −700, so it was set back by 500 − (−700) = 1200 s. The open idle start
    // moves with it, to 100 − 1200, and the input 600 s later in the new reading closes a time
    // away of exactly the threshold.
    EXPECT_EQ(outcome.setBack, 1200);
    // Ten minutes without input, in the clock's new reading.
    EXPECT_EQ(outcome.away, (std::vector<Span>{{100 - 1200, 700 - 1200}}));
    EXPECT_TRUE(outcome.sleeps.empty());
}

TEST(AwayState, WhatIsOpenSaysSinceWhenTheUserMayBeAndIsAway) {
    AwayState state(10min);
    state.idleBegan(at(100));
    EXPECT_EQ(state.openSince(), at(100));
    // Idle under the threshold may still become away, but is not yet.
    EXPECT_EQ(state.awaySince(at(699)), std::nullopt);
    // 600 s after the idle began, it counts as away from its start.
    EXPECT_EQ(state.awaySince(at(700)), at(100));
    // Input closes the idle, even input timed earlier than the queries above.
    state.inputSeen(at(300));
    EXPECT_EQ(state.openSince(), std::nullopt);

    state.locked(at(1000));
    // A lock counts as away from its first second, although a lock that ends within a minute is
    // later taken as work.
    EXPECT_EQ(state.awaySince(at(1001)), at(1000));
    state.sleepBegan(at(1100), 1100s);
    // Unlocking during a sleep clears the lock but not the sleep.
    state.unlocked(at(1200));
    // Still asleep: the time away is open from the lock on.
    EXPECT_EQ(state.awaySince(at(1300)), at(1000));
    EXPECT_TRUE(state.sleeping());
    EXPECT_FALSE(state.isLocked());
}

TEST(AwayState, TheSettingIsAWholeNumberOfMinutesFromZeroUp) {
    struct Case {
        const char* text;
        std::optional<base::Microseconds> minutes;
    };
    // Only digits are accepted, with surrounding spaces and leading zeros allowed, up to
    // 1,000,000,000. A sign, a fraction, units, words, an empty text or anything larger gives
    // std::nullopt.
    const Case cases[] = {
        {"10", 10min},
        {"0", 0min},
        {" 15 ", 15min},
        {"007", 7min},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"10 мин", std::nullopt},
        {"ten", std::nullopt},
        {"+3", std::nullopt},
        {"1000000000", std::chrono::minutes(1'000'000'000)},
        {"1000000001", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseAwayAfterMinutes(c.text), c.minutes);
    }
}

}  // namespace
}  // namespace kestro::app::away
