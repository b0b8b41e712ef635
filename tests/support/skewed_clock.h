#pragma once

#include "tests/support/forwarding_clock.h"

namespace kestro::test {

// Another machine's clock, set wrong by an offset: it reads the inner clock's time plus
// the offset, while its timers and posted tasks run on the inner clock, so that a
// VirtualClock still drives both machines from one advance(). The zone forwards as the
// skewed machine would give it for its own reading.
class SkewedClock final : public ForwardingClock {
public:
    explicit SkewedClock(base::Clock& inner, base::Microseconds offset = base::Microseconds(0))
        : ForwardingClock(inner), _offset(offset) {}

    base::Microseconds offset() const { return _offset; }
    void setOffset(base::Microseconds offset) { _offset = offset; }

    base::Instant nowUtc() const override { return inner().nowUtc() + _offset; }

private:
    base::Microseconds _offset;
};

}  // namespace kestro::test
