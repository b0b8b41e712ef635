#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "kestro/kestro_base_export.h"

namespace kestro::base {

using Microseconds = std::chrono::microseconds;
// A moment in UTC with microsecond resolution.
using Instant = std::chrono::sys_time<Microseconds>;

// A wall-clock time of the local zone with microsecond resolution.
using LocalTime = std::chrono::local_time<Microseconds>;

// The local time zone at one instant: its offset from UTC and its name as the operating
// system reports it ("MSK", "CET", "+0545").
struct LocalZone {
    Microseconds offset{0};
    std::string name;
};

enum class TimerMode { Once, Periodic };

class Clock;

// Owns one running timer: destroying or cancelling the handle stops it. Handles never
// outlive the clock that made them.
class KESTRO_BASE_API Timer {
public:
    Timer() = default;
    Timer(Timer&& other) noexcept;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    void cancel();
    bool active() const { return _clock != nullptr; }

private:
    friend class Clock;
    Timer(Clock* clock, std::uint64_t id) : _clock(clock), _id(id) {}

    Clock* _clock = nullptr;
    std::uint64_t _id = 0;
};

// The one way into time: reading the clock, timers and "later in the event loop".
// Production runs on Qt's event loop; tests drive a virtual loop that jumps hours ahead.
class KESTRO_BASE_API Clock {
public:
    virtual ~Clock() = default;

    virtual Instant nowUtc() const = 0;
    // A monotonic count of the time the computer has been awake: it stops while the
    // computer sleeps or hibernates and never follows a step of the wall clock, so the
    // two drifting apart says the computer slept (or the clock was set).
    virtual Microseconds awakeTime() const = 0;
    virtual LocalZone localZone(Instant at) const = 0;
    LocalTime localTime(Instant at) const {
        return LocalTime(at.time_since_epoch() + localZone(at).offset);
    }

    // The first tick comes one interval after the start, never at once.
    [[nodiscard]] Timer startTimer(Microseconds interval, TimerMode mode,
                                   std::function<void()> onTick);

    // Runs the task as a later event of the loop, never inside this call.
    virtual void post(std::function<void()> task) = 0;

protected:
    virtual std::uint64_t scheduleTimer(Microseconds interval, TimerMode mode,
                                        std::function<void()> onTick) = 0;
    virtual void cancelTimer(std::uint64_t id) = 0;

    friend class Timer;
};

}  // namespace kestro::base
