#include <windows.h>

#include "base/qt_clock.h"

namespace kestro::base {

Microseconds QtClock::awakeTime() const {
    // The unbiased interrupt time leaves out sleep and hibernation; the performance
    // counter and the tick count do not.
    ULONGLONG hundredsOfNanoseconds = 0;
    QueryUnbiasedInterruptTime(&hundredsOfNanoseconds);
    return Microseconds(static_cast<std::int64_t>(hundredsOfNanoseconds / 10));
}

}  // namespace kestro::base
