#include "app/system_idle/system_idle_checker.h"

#include <chrono>

#include "base/console.h"

namespace kestro::app::system_idle {

using namespace std::chrono_literals;

std::uint32_t sinceLastInput(std::uint32_t now, std::uint32_t lastInput) {
    const std::uint32_t elapsed = now - lastInput;
    // Half the counter's range is 24.8 days: no idle time lasts that long between two
    // looks a second apart, a reading a moment ahead of the other does.
    return elapsed > 0x7FFF'FFFFu ? 0 : elapsed;
}

bool isIdle(std::uint32_t now, std::uint32_t lastInput, int idleThresholdSeconds) {
    return static_cast<double>(sinceLastInput(now, lastInput)) / 1000.0 > idleThresholdSeconds;
}

base::Future<void> SystemIdleChecker::initialize(int idleThresholdSeconds) {
    _idleThreshold = idleThresholdSeconds;
    // Every new tracker initializes again; one poll serves them all.
    if (_opened) {
        co_return;
    }
    _opened = true;
    if (const auto unreadable = open()) {
        base::consoleLine("Idle time cannot be read here (" + *unreadable +
                          "); the reports say the user is active");
        co_return;
    }
    start();
}

void SystemIdleChecker::start() {
    if (watch(static_cast<std::uint32_t>(_idleThreshold) * 1000u)) {
        return;
    }
    _poll = _clock.startTimer(1s, base::TimerMode::Periodic, [this] { tick(); });
}

void SystemIdleChecker::tick() {
    // A read that finds the platform gone says so through lost(), and changed() then
    // looks at nothing.
    changed(read());
}

void SystemIdleChecker::changed(Readings readings) {
    if (_lost) {
        return;
    }
    const bool idle = isIdle(readings.now, readings.lastInput, _idleThreshold);
    if (idle != _isIdle) {
        _isIdle = idle;
        const std::uint32_t sinceInput = sinceLastInput(readings.now, readings.lastInput);
        _lastInputAt = _clock.nowUtc() - std::chrono::milliseconds(sinceInput);
        _controller.add(idle);
        _changes.add({idle, _lastInputAt});
    }
}

void SystemIdleChecker::lost(const std::string& why) {
    if (_lost) {
        return;
    }
    _lost = true;
    _poll.cancel();
    base::consoleLine("Idle time cannot be read any more (" + why +
                      "); the reports say the user is active until it can");
    if (_isIdle) {
        // Nothing is known of the input since: the last one known stays the last input.
        _isIdle = false;
        _controller.add(false);
        _changes.add({false, _lastInputAt});
    }
    _reopen = _clock.startTimer(kReopenEvery, base::TimerMode::Periodic, [this] { reopen(); });
}

void SystemIdleChecker::reopen() {
    if (open()) {
        return;  // still away: said once already
    }
    _reopen.cancel();
    _lost = false;
    base::consoleLine("Idle time can be read again");
    start();
}

}  // namespace kestro::app::system_idle
