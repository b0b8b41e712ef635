#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "tests/support/forwarding_clock.h"

namespace kestro::test {

// A clock (Qt's, in the tests against real parts) that counts the timers started on it,
// for a checker that must wait for its platform's word rather than ask every second.
class CountingClock final : public ForwardingClock {
public:
    using ForwardingClock::ForwardingClock;
    base::Instant nowUtc() const override { return inner().nowUtc(); }
    int timersStarted = 0;

protected:
    std::uint64_t scheduleTimer(base::Microseconds interval, base::TimerMode mode,
                                std::function<void()> onTick) override {
        ++timersStarted;
        return ForwardingClock::scheduleTimer(interval, mode, std::move(onTick));
    }
};

}  // namespace kestro::test
