/*
 * Implements the virtual clock. Timers live in a map by id, each with its due instant and a shared
 * callback, and posted tasks wait in a queue. advance() alternates draining posted tasks with
 * firing the earliest timer due by the target, so work that a tick posts runs before the next
 * timer fires. stepWall shifts wall time and every due instant together.
 */
#include "tests/support/virtual_clock.h"

#include <chrono>
#include <stdexcept>

namespace kestro::test {

using namespace std::chrono;

VirtualClock::VirtualClock(base::Instant start) : _now(start), _start(start) {}

base::Instant VirtualClock::defaultStart() {
    // A fixed UTC instant, so the dates in tests never depend on when they run.
    return base::Instant(sys_days(year(2026) / December / 15) + hours(8));
}

void VirtualClock::post(std::function<void()> task) {
    _posted.push_back(std::move(task));
}

void VirtualClock::drainPosted() {
    // A loop that keeps posting forever is a fault of the code under test, not a hang.
    for (int budget = 1'000'000; !_posted.empty(); --budget) {
        // A million tasks in one drain counts as a loop that never settles.
        if (budget == 0) {
            throw std::runtime_error("posted tasks keep posting: the loop never settles");
        }
        auto task = std::move(_posted.front());
        _posted.pop_front();
        task();
    }
}

void VirtualClock::advance(base::Microseconds by) {
    const base::Instant target = _now + by;
    for (;;) {
        drainPosted();
        auto next = _timers.end();
        for (auto it = _timers.begin(); it != _timers.end(); ++it) {
            // The strict < keeps the first of equal due times in id order, which is start order,
            // so timers due together fire in the order they were started.
            if (it->second.due <= target &&
                (next == _timers.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == _timers.end()) {
            break;
        }
        _now = next->second.due;
        // The callback is held by a shared pointer before the entry may be erased, so a one-shot
        // timer, or a tick that cancels its own timer, still runs to its end.
        const auto onTick = next->second.onTick;
        if (next->second.mode == base::TimerMode::Periodic) {
            // A periodic timer is rescheduled before its tick, so a 60 s timer advanced by 180 s
            // fires three times, at 60, 120 and 180.
            next->second.due += next->second.interval;
        } else {
            _timers.erase(next);
        }
        (*onTick)();
    }
    _now = target;
    drainPosted();
}

void VirtualClock::stepWall(base::Microseconds by) {
    _now += by;
    _stepped += by;
    // Shifting every due time keeps each timer's remaining time, and awakeTime subtracts _stepped,
    // so it stays put.
    for (auto& [id, entry] : _timers) {
        entry.due += by;
    }
}

std::vector<VirtualClock::TimerInfo> VirtualClock::activeTimers() const {
    std::vector<TimerInfo> timers;
    for (const auto& [id, entry] : _timers) {
        timers.push_back({entry.interval, entry.mode, entry.due});
    }
    return timers;
}

std::uint64_t VirtualClock::scheduleTimer(base::Microseconds interval, base::TimerMode mode,
                                          std::function<void()> onTick) {
    // A zero interval would make advance() fire a periodic timer forever at one instant.
    if (interval <= base::Microseconds(0)) {
        throw std::invalid_argument("a virtual timer needs a positive interval");
    }
    const std::uint64_t id = _nextId++;
    _timers.emplace(id, Entry{interval, mode, _now + interval,
                              std::make_shared<std::function<void()>>(std::move(onTick))});
    return id;
}

void VirtualClock::cancelTimer(std::uint64_t id) {
    _timers.erase(id);
}

}  // namespace kestro::test
