#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/system_idle/system_idle_checker.h"

namespace kestro::app::platform {

// What a backend of a Wayland session tells the checker that chose it: the readings at a
// moment the state may have changed, or that it stopped answering.
struct IdleBackendEvents {
    std::function<void(system_idle::SystemIdleChecker::Readings)> changed;
    std::function<void(const std::string& why)> lost;
};

// One way of a Wayland session to tell the idle time (GNOME's idle monitor, the
// compositor's idle notifications, the screen saver), of which the checker takes the first
// that answers. The same three steps as a checker's platform: open, then watch or be read.
class IdleBackend {
public:
    virtual ~IdleBackend() = default;

    // How the console names it once it is chosen, after "Idle time from ".
    virtual std::string name() const = 0;
    // Nothing once it has answered, or why it does not here. Called again after it was
    // lost, to start afresh.
    virtual std::optional<std::string> open() = 0;
    // Leaves nothing behind of the last open(), at the other end either.
    virtual void close() = 0;
    // As SystemIdleChecker::watch: true, and the events from now on; or false, and read()
    // every second.
    virtual bool watch(std::uint32_t thresholdMilliseconds) = 0;
    virtual system_idle::SystemIdleChecker::Readings read() = 0;
};

// The readings of a backend that is told the idle time alone: on a millisecond clock that
// started at the last input, now is the idle time. Past half the counter's range (24.8
// days) it stays there, which the shared decision would otherwise take for no time at all.
inline system_idle::SystemIdleChecker::Readings sinceInput(std::uint64_t idleMilliseconds) {
    constexpr std::uint64_t kLongest = 0x7FFF'FFFFu;
    return {static_cast<std::uint32_t>(idleMilliseconds < kLongest ? idleMilliseconds : kLongest),
            0};
}

}  // namespace kestro::app::platform
