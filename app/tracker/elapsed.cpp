/*
 * Turns the gap between two clock instants into rounded seconds or minutes, both derived from one
 * shared whole-millisecond difference.
 */
#include "app/tracker/elapsed.h"

#include <chrono>
#include <cmath>

namespace kestro::app::tracker {

namespace {

// duration_cast truncates each instant toward zero before the subtraction, so sub-millisecond
// parts never accumulate.
std::int64_t elapsedMilliseconds(base::Instant from, base::Instant to) {
    const auto milliseconds = [](base::Instant at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    };
    return milliseconds(to) - milliseconds(from);
}

}  // namespace

std::int64_t elapsedSeconds(base::Instant from, base::Instant to) {
    return std::llround(static_cast<double>(elapsedMilliseconds(from, to)) / 1000.0);
}

std::int64_t elapsedMinutes(base::Instant from, base::Instant to) {
    return std::llround(static_cast<double>(elapsedMilliseconds(from, to)) / 60000.0);
}

}  // namespace kestro::app::tracker
