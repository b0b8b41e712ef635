#pragma once

#include <cstdint>

#include "base/clock.h"

namespace kestro::app::tracker {

// Both instants are cut to whole milliseconds before they are subtracted; the difference
// is divided as a double and rounded half away from zero, so 1 499 ms make 1 second and
// 1 500 ms make 2. An interval that runs backwards (the clock was set back) is negative.
std::int64_t elapsedSeconds(base::Instant from, base::Instant to);
// The same in minutes: 29 999 ms make 0 minutes, 30 000 ms make 1.
std::int64_t elapsedMinutes(base::Instant from, base::Instant to);

}  // namespace kestro::app::tracker
