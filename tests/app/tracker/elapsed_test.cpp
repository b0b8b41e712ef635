#include "app/tracker/elapsed.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestro::app::tracker {
namespace {

using namespace std::chrono_literals;

TEST(Elapsed, SecondsAndMinutesRoundHalfAwayFromZeroAfterCuttingToMilliseconds) {
    const base::Instant day = base::Instant(std::chrono::sys_days(2026y / 12 / 15));
    const base::Instant start = day + 123us;
    struct Case {
        base::Microseconds interval;
        std::int64_t seconds;
        std::int64_t minutes;
    };
    const Case cases[] = {
        {1499ms, 1, 0},
        {1500ms, 2, 0},
        {59499ms, 59, 1},
        {59500ms, 60, 1},
        {29999ms, 30, 0},
        {30000ms, 30, 1},
        {89999ms, 90, 1},
        {90000ms, 90, 2},
        {1800s, 1800, 30},
        {0ms, 0, 0},
        {-1500ms, -2, 0},
        {-30000ms, -30, -1},
        // 1 499.999 ms apart, but 1 500 ms once both ends are cut to milliseconds.
        {1499ms + 999us, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval.count());
        EXPECT_EQ(elapsedSeconds(start, start + c.interval), c.seconds);
        EXPECT_EQ(elapsedMinutes(start, start + c.interval), c.minutes);
    }
    EXPECT_EQ(elapsedSeconds(day + 877us, day + 1500ms + 876us), 2)
        << "the instants are cut to milliseconds before subtracting";
    EXPECT_EQ(elapsedSeconds(day + 999us, day + 1499ms), 1);
}

}  // namespace
}  // namespace kestro::app::tracker
