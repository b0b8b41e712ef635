#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "base/clock.h"

namespace kestro::test {

// A clock whose timers and posted tasks run on another clock, so that one loop (a virtual
// clock, Qt's) drives both; what it reads and how long its timers last are its own.
class ForwardingClock : public base::Clock {
public:
    explicit ForwardingClock(base::Clock& inner) : _inner(inner) {}

    base::LocalZone localZone(base::Instant at) const override { return _inner.localZone(at); }
    base::Microseconds awakeTime() const override { return _inner.awakeTime(); }
    void post(std::function<void()> task) override { _inner.post(std::move(task)); }

protected:
    base::Clock& inner() const { return _inner; }
    // How long a timer of this clock lasts on the inner one.
    virtual base::Microseconds onInner(base::Microseconds interval) const { return interval; }

    std::uint64_t scheduleTimer(base::Microseconds interval, base::TimerMode mode,
                                std::function<void()> onTick) override {
        const std::uint64_t id = _nextId++;
        _timers.emplace(id, _inner.startTimer(onInner(interval), mode, std::move(onTick)));
        return id;
    }
    // A tick may cancel its own timer: the inner clock keeps the running callback alive.
    void cancelTimer(std::uint64_t id) override { _timers.erase(id); }

private:
    base::Clock& _inner;
    std::map<std::uint64_t, base::Timer> _timers;  // the inner clock's, by the id handed out
    std::uint64_t _nextId = 1;
};

}  // namespace kestro::test
