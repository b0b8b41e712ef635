#include "app/away/away_state.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kestro::app::away {

namespace {

constexpr base::Microseconds kZero{0};

}  // namespace

std::optional<base::Microseconds> parseAwayAfterMinutes(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    // More minutes than this would not fit the microseconds of an instant's arithmetic.
    constexpr std::int64_t kMostMinutes = 1'000'000'000;
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t minutes = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        minutes = minutes * 10 + (c - '0');
        if (minutes > kMostMinutes) {
            return std::nullopt;
        }
    }
    return std::chrono::minutes(minutes);
}

void AwayState::opened(base::Instant since) {
    _begin = _begin ? std::min(*_begin, since) : since;
}

std::optional<TimeAway> AwayState::closed(base::Instant end, bool counts) {
    settledAt(end);
    _counts = _counts || counts;
    if (anyOpen() || !_begin) {
        return std::nullopt;
    }
    std::optional<TimeAway> away;
    if (_counts && end - *_begin >= kShortestAway) {
        away = TimeAway{*_begin, end};
    }
    _begin.reset();
    _counts = false;
    return away;
}

std::optional<TimeAway> AwayState::sleepBegan(base::Instant at, base::Microseconds awake) {
    if (_sleep || (_lastCheckSlept && _lastCheck && awake <= _lastCheck->awake)) {
        return std::nullopt;
    }
    _sleep = Sleep{at, awake};
    opened(at);
    return std::nullopt;
}

std::optional<TimeAway> AwayState::endSleep(base::Instant end, base::Microseconds slept) {
    _sleep.reset();
    return closed(end, slept >= kShortestAway);
}

std::optional<TimeAway> AwayState::woke(base::Instant at, base::Microseconds awake) {
    if (!_sleep) {
        return std::nullopt;
    }
    // The wall time that the awake time did not follow is the time asleep.
    const base::Microseconds slept =
        std::max(kZero, (at - _sleep->since) - (awake - _sleep->awakeAt));
    _explained += slept;
    return endSleep(std::max(at, _sleep->since), slept);
}

std::optional<TimeAway> AwayState::locked(base::Instant at) {
    if (_lockedSince) {
        return std::nullopt;
    }
    _lockedSince = at;
    opened(at);
    return std::nullopt;
}

std::optional<TimeAway> AwayState::unlocked(base::Instant at) {
    if (!_lockedSince) {
        return std::nullopt;
    }
    const base::Instant since = *std::exchange(_lockedSince, std::nullopt);
    return closed(std::max(at, since), at - since >= kShortestAway);
}

std::optional<TimeAway> AwayState::idleBegan(base::Instant lastInput) {
    // Idle time that never makes a time away plays no part in one either.
    if (_idleSince || _awayAfter <= kZero) {
        return std::nullopt;
    }
    if (_settledUntil) {
        lastInput = std::max(lastInput, *_settledUntil);
    }
    _idleSince = lastInput;
    opened(lastInput);
    return std::nullopt;
}

std::optional<TimeAway> AwayState::inputSeen(base::Instant at) {
    settledAt(at);
    if (!_idleSince) {
        return std::nullopt;
    }
    const base::Instant since = *std::exchange(_idleSince, std::nullopt);
    return closed(std::max(at, since), _awayAfter > kZero && at - since >= _awayAfter);
}

void AwayState::settledAt(base::Instant at) {
    _settledUntil = _settledUntil ? std::max(*_settledUntil, at) : at;
}

std::optional<TimeAway> AwayState::userActed(base::Instant at, base::Microseconds awake) {
    settledAt(at);
    std::optional<TimeAway> ended = woke(at, awake);
    if (const auto byUnlock = unlocked(at)) {
        ended = byUnlock;
    }
    if (const auto byInput = inputSeen(at)) {
        ended = byInput;
    }
    return ended;
}

ClockCheck AwayState::checkClocks(base::Instant wall, base::Microseconds awake) {
    ClockCheck check;
    const std::optional<Reading> last = std::exchange(_lastCheck, Reading{wall, awake});
    const base::Microseconds explained = std::exchange(_explained, kZero);
    _lastCheckSlept = false;
    if (!last) {
        return check;
    }
    if (_sleep) {
        // Whatever the system said last, the computer runs now.
        const base::Microseconds slept =
            std::max(kZero, (wall - _sleep->since) - (awake - _sleep->awakeAt));
        if (slept > kSleepGap || awake - _sleep->awakeAt >= kShortestAway) {
            // It woke without saying so, or never went to sleep after all.
            const TimeAway span{_sleep->since, _sleep->since + slept};
            if (slept >= kShortestAway) {
                check.sleep = span;
            }
            check.ended = endSleep(span.end, slept);
        }
        return check;
    }
    const base::Microseconds lead = (wall - last->wall) - (awake - last->awake);
    const base::Microseconds unexplained = lead - explained;
    if (unexplained > kSleepGap) {
        // Nothing says when between the two looks it fell asleep: from the first, so that
        // no time it slept is taken for work.
        const TimeAway span{last->wall, last->wall + unexplained};
        check.sleep = span;
        _lastCheckSlept = true;
        opened(span.begin);
        check.ended = closed(span.end, true);
    } else if (explained == kZero && lead < -kSetBackTolerance) {
        check.setBack = -lead;
        const auto moveBack = [lead](std::optional<base::Instant>& at) {
            if (at) {
                *at += lead;
            }
        };
        moveBack(_begin);
        moveBack(_lockedSince);
        moveBack(_idleSince);
        moveBack(_settledUntil);
    }
    return check;
}

std::optional<base::Instant> AwayState::openSince() const {
    return anyOpen() ? _begin : std::nullopt;
}

std::optional<base::Instant> AwayState::awaySince(base::Instant now) const {
    if (!anyOpen()) {
        return std::nullopt;
    }
    const bool idleCounts = _idleSince && _awayAfter > kZero && now - *_idleSince >= _awayAfter;
    if (_counts || _sleep || _lockedSince || idleCounts) {
        return _begin;
    }
    return std::nullopt;
}

}  // namespace kestro::app::away
