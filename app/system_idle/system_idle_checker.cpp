#include "app/system_idle/system_idle_checker.h"

#include <chrono>

#include "base/console.h"

namespace kestro::app::system_idle {

using namespace std::chrono_literals;

bool isIdle(std::uint32_t now, std::uint32_t lastInput, int idleThresholdSeconds) {
    const std::uint32_t elapsed = now - lastInput;
    return static_cast<double>(elapsed) / 1000.0 > idleThresholdSeconds;
}

base::Future<void> SystemIdleChecker::initialize(int idleThresholdSeconds) {
    _idleThreshold = idleThresholdSeconds;
    // Every new tracker initializes again; one poll serves them all.
    if (_poll.active() || _opened) {
        co_return;
    }
    _opened = true;
    if (const auto unreadable = open()) {
        base::consoleLine("Idle time cannot be read here (" + *unreadable +
                          "); the reports say the user is active");
        co_return;
    }
    _poll = _clock.startTimer(1s, base::TimerMode::Periodic, [this] { tick(); });
}

void SystemIdleChecker::tick() {
    const Readings readings = read();
    const bool idle = isIdle(readings.now, readings.lastInput, _idleThreshold);
    if (idle != _isIdle) {
        _isIdle = idle;
        _controller.add(idle);
        const std::uint32_t sinceInput = readings.now - readings.lastInput;
        _changes.add({idle, _clock.nowUtc() - std::chrono::milliseconds(sinceInput)});
    }
}

}  // namespace kestro::app::system_idle
