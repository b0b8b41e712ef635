#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/broadcast.h"
#include "base/clock.h"
#include "base/future.h"

namespace kestro::app::system_idle {

// The milliseconds from the last input to now, taken in unsigned 32-bit arithmetic so that
// a counter that wrapped in between still gives the right difference. A last input newer
// than now (an input between the two readings) is no time at all, not 49 days.
std::uint32_t sinceLastInput(std::uint32_t now, std::uint32_t lastInput);
// Whether the user counts as idle: that time in seconds as a real number, strictly more
// than the threshold.
bool isIdle(std::uint32_t now, std::uint32_t lastInput, int idleThresholdSeconds);

// A change of the idle state, with the moment of the last input: time away from the
// computer begins there, not when the threshold was passed.
struct IdleChange {
    bool idle = false;
    base::Instant lastInputAt;

    bool operator==(const IdleChange&) const = default;
};

// Follows the time of the last keyboard or mouse input and publishes each change: true
// when the user has become idle, false when active again. Each platform gives two readings
// of one millisecond clock, polled once a second or, where the platform can wake the
// checker when the state may change (XSync's alarms), at those moments alone; the
// decision is shared.
class SystemIdleChecker {
public:
    // How often a platform that went away is asked again.
    static constexpr base::Microseconds kReopenEvery = std::chrono::seconds(5);

    explicit SystemIdleChecker(base::Clock& clock)
        : _clock(clock), _controller(clock), _changes(clock) {}
    virtual ~SystemIdleChecker() = default;
    SystemIdleChecker(const SystemIdleChecker&) = delete;
    SystemIdleChecker& operator=(const SystemIdleChecker&) = delete;

    // Two readings of one millisecond clock: now, and the last input.
    struct Readings {
        std::uint32_t now;
        std::uint32_t lastInput;
    };

    // Starts to watch the platform, or else the 1-second poll, the first tick one second
    // from now. Where the platform cannot tell the idle time (no X display, a Wayland
    // session) the console says so once and nothing is ever published: the user counts
    // as active.
    base::Future<void> initialize(int idleThresholdSeconds);
    base::Broadcast<bool>& onIdleStateChanged() { return _controller; }
    // The same changes, each with the wall-clock moment of the last input.
    base::Broadcast<IdleChange>& onIdleChanged() { return _changes; }

protected:
    // Gets the readings ready (a connection, a record, the functions): nothing, or why the
    // idle time cannot be read here. Called again after lost(), to get them ready anew.
    virtual std::optional<std::string> open() = 0;
    // Exactly two reads of the system; nothing is allocated.
    virtual Readings read() = 0;
    // A platform that can say itself when the idle time passes the threshold (in
    // milliseconds) or input ends it starts to watch for that and answers true; it then
    // calls changed() at those moments, and at once with the readings of now, and is never
    // polled. One that cannot answers false and is polled.
    virtual bool watch(std::uint32_t /*thresholdMilliseconds*/) { return false; }
    // The readings of a watching platform at a moment the state may have changed; the
    // same decision as a tick of the poll.
    void changed(Readings readings);

    // The platform stopped answering (its X server ended): the readings of the read that
    // says so are not looked at. Until open() succeeds again, asked every kReopenEvery,
    // the user counts as active; the console says so once.
    void lost(const std::string& why);

private:
    void start();
    void tick();
    void reopen();

    base::Clock& _clock;
    base::Broadcast<bool> _controller;
    base::Broadcast<IdleChange> _changes;
    bool _isIdle = false;
    base::Instant _lastInputAt;
    int _idleThreshold = 0;
    bool _opened = false;
    bool _lost = false;
    base::Timer _poll;
    base::Timer _reopen;
};

}  // namespace kestro::app::system_idle
