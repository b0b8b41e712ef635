#include <time.h>

#include "base/qt_clock.h"

namespace kestro::base {

Microseconds QtClock::awakeTime() const {
    // CLOCK_MONOTONIC stands still while the computer is suspended (CLOCK_BOOTTIME would
    // not), and Qt's timers run on it.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) +
           std::chrono::duration_cast<Microseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace kestro::base
