#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "base/clock.h"

namespace kestro::app::away {

// A lead of the wall clock over the awake time up to this, between two looks at the
// clocks, is a clock being corrected, not a sleep.
inline constexpr base::Microseconds kSleepGap = std::chrono::minutes(2);
// Shorter spans make no time away: such time could not be booked on its own, and is not
// worth a question. A sleep or a lock as short counts as work, like a short idle time.
inline constexpr base::Microseconds kShortestAway = std::chrono::minutes(1);
// A wall clock that goes back by less than this has only been trimmed.
inline constexpr base::Microseconds kSetBackTolerance = std::chrono::seconds(1);

// The setting of how long idle time makes a time away: a whole number of minutes from 0
// up, spaces around it aside; nothing when the text is not one.
std::optional<base::Microseconds> parseAwayAfterMinutes(std::string_view text);

// A time away that has ended: from when the user left to when he was back.
struct TimeAway {
    base::Instant begin;
    base::Instant end;

    bool operator==(const TimeAway&) const = default;
};

// What a look at the clocks found.
struct ClockCheck {
    // The computer slept then, and the system did not say so, or not when it woke.
    std::optional<TimeAway> sleep;
    // The wall clock was set back by this much (zero: it was not). What began before
    // moves back with it here; the caller's intervals have to move as well, or they would
    // lose that much.
    base::Microseconds setBack{0};
    // The time away that ended with this look.
    std::optional<TimeAway> ended;
};

// Whether the user is away, from what the system says (sleep, lock), the idle detector's
// readings and the clocks, with no clock of its own: every event carries its instant.
// Spans that overlap make one time away, from the first of them to the last; it counts
// once one of them does: a sleep or a lock of a minute or more, or idle time of
// `awayAfter` (never, when that is zero). Each event gives the time away it ended, once;
// a repeated event is nothing new.
class AwayState {
public:
    explicit AwayState(base::Microseconds awayAfter) : _awayAfter(awayAfter) {}

    void setAwayAfter(base::Microseconds awayAfter) { _awayAfter = awayAfter; }
    base::Microseconds awayAfter() const { return _awayAfter; }

    // `awake` is the awake time when the system said it: a sleep said before the last look
    // at the clocks, which found it already, is not another one.
    std::optional<TimeAway> sleepBegan(base::Instant at, base::Microseconds awake);
    std::optional<TimeAway> woke(base::Instant at, base::Microseconds awake);
    std::optional<TimeAway> locked(base::Instant at);
    std::optional<TimeAway> unlocked(base::Instant at);
    // The idle detector found no input since then. Never earlier than the user was last
    // known here: an idle counter that went on through a sleep, or a reading taken before
    // the wake, would have idle time begin inside what was already settled.
    std::optional<TimeAway> idleBegan(base::Instant lastInput);
    std::optional<TimeAway> inputSeen(base::Instant at);
    // The user pressed one of the program's own controls: whatever the system said last,
    // he is at an awake, unlocked computer.
    std::optional<TimeAway> userActed(base::Instant at, base::Microseconds awake);
    // A look at both clocks. The first one only sets where the next one counts from.
    ClockCheck checkClocks(base::Instant wall, base::Microseconds awake);

    // Since when the user may be away: the beginning of what is open now, idle time under
    // the threshold included.
    std::optional<base::Instant> openSince() const;
    // Since when the user is away at `now`, if what is open makes a time away already.
    std::optional<base::Instant> awaySince(base::Instant now) const;

    bool sleeping() const { return _sleep.has_value(); }
    bool isLocked() const { return _lockedSince.has_value(); }

private:
    struct Sleep {
        base::Instant since;
        base::Microseconds awakeAt;
    };
    struct Reading {
        base::Instant wall;
        base::Microseconds awake;
    };

    bool anyOpen() const { return _sleep || _lockedSince || _idleSince; }
    void opened(base::Instant since);
    // A span ended at `end`; the time away it belongs to ends with it when nothing else is
    // open.
    std::optional<TimeAway> closed(base::Instant end, bool counts);
    std::optional<TimeAway> endSleep(base::Instant end, base::Microseconds slept);
    void settledAt(base::Instant at);

    base::Microseconds _awayAfter;
    std::optional<Sleep> _sleep;
    std::optional<base::Instant> _lockedSince;
    std::optional<base::Instant> _idleSince;
    // The time away being gathered, while one of its spans is open.
    std::optional<base::Instant> _begin;
    bool _counts = false;
    // What sleeps the system told of have put the wall clock ahead since the last look:
    // that look must not count it again.
    base::Microseconds _explained{0};
    std::optional<Reading> _lastCheck;
    // The last look at the clocks found a sleep nobody had told of.
    bool _lastCheckSlept = false;
    // The last moment the user, or the awake computer, was known here: an input, an
    // unlock, a wake-up, a press.
    std::optional<base::Instant> _settledUntil;
};

}  // namespace kestro::app::away
