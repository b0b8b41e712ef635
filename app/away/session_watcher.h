#pragma once

#include "base/broadcast.h"
#include "base/clock.h"

namespace kestro::app::away {

// What the system tells of the session that can mean the user is away.
enum class SessionEvent {
    Sleep,   // the computer is about to sleep or hibernate
    Wake,    // it has woken up
    Lock,    // the session was locked, or the screen saver came on
    Unlock,  // the session was unlocked, or the screen saver went off
};

struct SessionChange {
    SessionEvent event;
    // When the system said it, on the clock seam's UTC clock and awake time: a change may
    // reach its listeners only after the computer has slept and woken.
    base::Instant at;
    base::Microseconds awake{0};

    bool operator==(const SessionChange&) const = default;
};

// The system's word on sleep and locks, one per process (platform::makeSessionWatcher).
// Such word gets lost (a hibernation may say nothing, a paused virtual machine never
// does, some systems say it twice), so whoever listens checks the clocks as well and
// takes a repeated event as nothing new.
class SessionWatcher {
public:
    explicit SessionWatcher(base::Clock& clock) : _clock(clock), _changes(clock) {}
    virtual ~SessionWatcher() = default;
    SessionWatcher(const SessionWatcher&) = delete;
    SessionWatcher& operator=(const SessionWatcher&) = delete;

    // Starts listening, once per process; later calls do nothing. What the system
    // cannot tell here is said once on the console, never guessed.
    virtual void start() = 0;
    // Each change, stamped when it came, delivered later in the loop.
    base::Broadcast<SessionChange>& onChanged() { return _changes; }

protected:
    void publish(SessionEvent event) { _changes.add({event, _clock.nowUtc(), _clock.awakeTime()}); }

private:
    base::Clock& _clock;
    base::Broadcast<SessionChange> _changes;
};

}  // namespace kestro::app::away
