/*
 * Timer handles pass their clock pointer along on a move, so only one handle can cancel a given
 * timer; Clock::startTimer wraps the id its subclass schedules in such a handle.
 */
#include "base/clock.h"

#include <utility>

namespace kestro::base {

Timer::Timer(Timer&& other) noexcept
    : _clock(std::exchange(other._clock, nullptr)), _id(std::exchange(other._id, 0)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
    if (this != &other) {
        // The timer this handle already held is stopped first, so it cannot keep running with no
        // owner.
        cancel();
        _clock = std::exchange(other._clock, nullptr);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

Timer::~Timer() {
    cancel();
}

void Timer::cancel() {
    if (_clock != nullptr) {
        // Clearing the pointer first makes a second cancel, or the destructor after a cancel, do
        // nothing.
        std::exchange(_clock, nullptr)->cancelTimer(_id);
    }
}

Timer Clock::startTimer(Microseconds interval, TimerMode mode, std::function<void()> onTick) {
    return Timer(this, scheduleTimer(interval, mode, std::move(onTick)));
}

}  // namespace kestro::base
