#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "base/clock.h"

namespace kestro::test {

// Another machine's clock, set wrong by an offset: it reads the inner clock's time plus
// the offset, while its timers and posted tasks run on the inner clock, so that a
// VirtualClock still drives both machines from one advance(). The zone forwards as the
// skewed machine would give it for its own reading.
class SkewedClock final : public base::Clock {
public:
    explicit SkewedClock(base::Clock& inner, base::Microseconds offset = base::Microseconds(0))
        : _inner(inner), _offset(offset) {}

    base::Microseconds offset() const { return _offset; }
    void setOffset(base::Microseconds offset) { _offset = offset; }

    base::Instant nowUtc() const override { return _inner.nowUtc() + _offset; }
    base::LocalZone localZone(base::Instant at) const override { return _inner.localZone(at); }
    void post(std::function<void()> task) override { _inner.post(std::move(task)); }

protected:
    std::uint64_t scheduleTimer(base::Microseconds interval, base::TimerMode mode,
                                std::function<void()> onTick) override {
        const std::uint64_t id = _nextId++;
        _timers.emplace(id, _inner.startTimer(interval, mode, std::move(onTick)));
        return id;
    }
    // A tick may cancel its own timer: the inner clock keeps the running callback alive.
    void cancelTimer(std::uint64_t id) override { _timers.erase(id); }

private:
    base::Clock& _inner;
    base::Microseconds _offset;
    std::map<std::uint64_t, base::Timer> _timers;  // the inner clock's, by the id handed out
    std::uint64_t _nextId = 1;
};

}  // namespace kestro::test
