#pragma once

#include <QObject>
#include <memory>
#include <unordered_map>

#include "base/clock.h"
#include "kestro/kestro_base_export.h"

class QTimer;

namespace kestro::base {

// The production clock: the system's UTC time and timers of the Qt event loop of the
// thread that made it.
class KESTRO_BASE_API QtClock final : public Clock {
public:
    QtClock();
    ~QtClock() override;

    Instant nowUtc() const override;
    // CLOCK_MONOTONIC on Linux, the unbiased interrupt time on Windows: neither counts
    // sleep, as Qt's timers do not.
    Microseconds awakeTime() const override;
    // The zone the process runs in, as the operating system has it at that instant.
    LocalZone localZone(Instant at) const override;
    void post(std::function<void()> task) override;

protected:
    std::uint64_t scheduleTimer(Microseconds interval, TimerMode mode,
                                std::function<void()> onTick) override;
    void cancelTimer(std::uint64_t id) override;

private:
    struct Entry {
        QTimer* timer;
        std::shared_ptr<std::function<void()>> onTick;
    };

    void fire(std::uint64_t id);

    QObject _context;  // parent of the timers; queued tasks die with it
    std::unordered_map<std::uint64_t, Entry> _timers;
    std::uint64_t _nextId = 1;
};

}  // namespace kestro::base
