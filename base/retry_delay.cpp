/*
 * Computes a doubling back-off delay that stops at a ceiling.
 */
#include "base/retry_delay.h"

#include <algorithm>

namespace kestro::base {

using namespace std::chrono_literals;

namespace {

constexpr Microseconds kFirstDelay = 5s;
constexpr Microseconds kLongestDelay = 5min;

}  // namespace

Microseconds retryDelay(int failedAttempts) {
    Microseconds delay = kFirstDelay;
    // Zero or one failed attempt gives 5 s, three give 20 s, and seven or more give 5 min;
    // stopping at the ceiling keeps the delay from overflowing.
    for (int i = 1; i < failedAttempts && delay < kLongestDelay; ++i) {
        delay *= 2;
    }
    return std::min(delay, kLongestDelay);
}

}  // namespace kestro::base
