#pragma once

#include "tests/support/forwarding_clock.h"

namespace kestro::test {

// Time that runs `rate` times as fast as the inner clock's, from the moment it was made:
// for a process of a test that must live through minutes of the outbox's pauses in a few
// seconds, on a real event loop with real sockets.
class ScaledClock final : public ForwardingClock {
public:
    ScaledClock(base::Clock& inner, int rate)
        : ForwardingClock(inner), _rate(rate), _origin(inner.nowUtc()) {}

    base::Instant nowUtc() const override { return _origin + (inner().nowUtc() - _origin) * _rate; }
    // Scaled as well, or every minute would look like a sleep.
    base::Microseconds awakeTime() const override { return inner().awakeTime() * _rate; }

protected:
    base::Microseconds onInner(base::Microseconds interval) const override {
        return interval / _rate;
    }

private:
    const int _rate;
    const base::Instant _origin;
};

}  // namespace kestro::test
