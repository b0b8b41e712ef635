#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "base/clock.h"

namespace kestro::test {

// Time that runs `rate` times as fast as the inner clock's, from the moment it was made:
// for a process of a test that must live through minutes of the outbox's pauses in a few
// seconds, on a real event loop with real sockets.
class ScaledClock final : public base::Clock {
public:
    ScaledClock(base::Clock& inner, int rate)
        : _inner(inner), _rate(rate), _origin(inner.nowUtc()) {}

    base::Instant nowUtc() const override { return _origin + (_inner.nowUtc() - _origin) * _rate; }
    base::LocalZone localZone(base::Instant at) const override { return _inner.localZone(at); }
    void post(std::function<void()> task) override { _inner.post(std::move(task)); }

protected:
    std::uint64_t scheduleTimer(base::Microseconds interval, base::TimerMode mode,
                                std::function<void()> onTick) override {
        const std::uint64_t id = _nextId++;
        _timers.emplace(id, _inner.startTimer(interval / _rate, mode, std::move(onTick)));
        return id;
    }
    void cancelTimer(std::uint64_t id) override { _timers.erase(id); }

private:
    base::Clock& _inner;
    const int _rate;
    const base::Instant _origin;
    std::map<std::uint64_t, base::Timer> _timers;  // the inner clock's, by the id handed out
    std::uint64_t _nextId = 1;
};

}  // namespace kestro::test
