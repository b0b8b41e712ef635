#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/clock.h"

namespace kestro::test {

// A clock whose time moves only when the test says so. advance() runs every posted task
// and every timer that falls due, in time order, so an hour of the application runs in
// milliseconds and always the same way.
class VirtualClock final : public base::Clock {
public:
    // 2026-12-15 08:00:00 UTC unless the test picks another start.
    explicit VirtualClock(base::Instant start = defaultStart());

    static base::Instant defaultStart();

    base::Instant nowUtc() const override { return _now; }
    base::Microseconds awakeTime() const override { return _now - _start - _stepped; }
    // UTC unless the test sets a zone: the same offset at every instant, or a rule that
    // gives each instant its own (summer time).
    base::LocalZone localZone(base::Instant at) const override {
        return _zoneRule ? _zoneRule(at) : _zone;
    }
    void setZone(base::LocalZone zone) {
        _zone = std::move(zone);
        _zoneRule = nullptr;
    }
    void setZoneRule(std::function<base::LocalZone(base::Instant)> rule) {
        _zoneRule = std::move(rule);
    }
    void post(std::function<void()> task) override;

    void advance(base::Microseconds by);
    // Runs what is due now, without moving the time.
    void runPending() { advance(base::Microseconds(0)); }
    // The wall clock moves by `by` while the awake time stands still: the computer slept
    // that long, or its clock was set (back, for a negative `by`). Timers keep what they
    // had left to run, as the system's monotonic timers do; nothing runs.
    void stepWall(base::Microseconds by);

    struct TimerInfo {
        base::Microseconds interval;
        base::TimerMode mode;
        base::Instant due;
    };
    // The timers running now, in the order they were started.
    std::vector<TimerInfo> activeTimers() const;

protected:
    std::uint64_t scheduleTimer(base::Microseconds interval, base::TimerMode mode,
                                std::function<void()> onTick) override;
    void cancelTimer(std::uint64_t id) override;

private:
    struct Entry {
        base::Microseconds interval;
        base::TimerMode mode;
        base::Instant due;
        std::shared_ptr<std::function<void()>> onTick;
    };

    void drainPosted();

    base::Instant _now;
    const base::Instant _start;
    base::Microseconds _stepped{0};
    base::LocalZone _zone{base::Microseconds(0), "UTC"};
    std::function<base::LocalZone(base::Instant)> _zoneRule;
    std::map<std::uint64_t, Entry> _timers;
    std::deque<std::function<void()>> _posted;
    std::uint64_t _nextId = 1;
};

}  // namespace kestro::test
