/*
 * Checks QtClock against the real system: time zones read from TZ, tasks posted to the Qt event
 * loop, periodic and one-shot timers, UTC now and a monotonic awake time. It also checks the
 * VirtualClock test double, whose advance() runs due work, whose stepWall() moves only the wall
 * clock, and which orders posted tasks and timers deterministically. The QtClock tests drive the
 * event loop with spinUntil and spinFor, which wait in real time.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "base/qt_clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/virtual_clock.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

// The zone of the process comes from the operating system, here from TZ.
TEST(QtClock, LocalZoneIsTheSystemsAtThatInstant) {
    // TZ is changed for the whole process, so its old value is kept and restored at the end to
    // avoid leaking the zone into later tests.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous != nullptr ? previous : "";
    struct Case {
        const char* tz;
        base::Instant at;
        base::Microseconds offset;
        const char* name;
    };
    using std::chrono::sys_days;
    // The New York pair shows the offset depends on the instant (winter -5 h, summer -4 h);
    // Kathmandu's name is the numeric offset. At 12:00 UTC in Moscow, localTime gives 15:00, i.e.
    // the instant plus 3 h.
    const Case cases[] = {
        {"Europe/Moscow", sys_days(2026y / 12 / 15) + 12h, 3h, "MSK"},
        {"Asia/Kathmandu", sys_days(2026y / 12 / 15) + 12h, 5h + 45min, "+0545"},
        {"America/New_York", sys_days(2026y / 12 / 15) + 12h, -5h, "EST"},
        {"America/New_York", sys_days(2026y / 7 / 15) + 12h, -4h, "EDT"},
        {"UTC", sys_days(2026y / 7 / 15) + 12h, 0h, "UTC"},
    };
    base::QtClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        setenv("TZ", c.tz, 1);
        // The C library reads TZ again only after tzset(), so without it every case would see the
        // first zone.
        tzset();
        const base::LocalZone zone = clock.localZone(c.at);
        EXPECT_EQ(zone.offset, c.offset);
        EXPECT_EQ(zone.name, c.name);
        EXPECT_EQ(clock.localTime(c.at).time_since_epoch(), c.at.time_since_epoch() + c.offset);
    }
    if (previous != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(QtClock, PostedTasksRunLaterInTheLoopAndInOrder) {
    base::QtClock clock;
    std::vector<int> ran;
    clock.post([&] { ran.push_back(1); });
    clock.post([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(test::spinUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(QtClock, PeriodicTimerTicksAfterEachPeriodAndStopsWhenCancelledFromItsOwnTick) {
    base::QtClock clock;
    int ticks = 0;
    base::Timer timer;
    QElapsedTimer elapsed;
    elapsed.start();
    qint64 firstTickAfter = -1;
    // The handle is assigned before the first tick can run, so the callback can cancel its own
    // timer on the third tick.
    timer = clock.startTimer(30ms, base::TimerMode::Periodic, [&] {
        if (++ticks == 1) {
            firstTickAfter = elapsed.elapsed();
        }
        if (ticks == 3) {
            timer.cancel();
        }
    });
    ASSERT_TRUE(test::spinUntil([&] { return ticks == 3; }));
    // A first tick slightly before the 30 ms period is tolerated; the lower bound still rules out
    // an immediate tick.
    EXPECT_GE(firstTickAfter, 25);
    test::spinFor(200);  // a while longer: no fourth tick
    EXPECT_EQ(ticks, 3);
}

TEST(QtClock, DroppedTimerHandleCancelsTheTimer) {
    base::QtClock clock;
    int ticks = 0;
    {
        // The handle is destroyed at the end of this block, long before 10 ms pass.
        auto timer = clock.startTimer(10ms, base::TimerMode::Once, [&] { ++ticks; });
    }
    test::spinFor(200);
    EXPECT_EQ(ticks, 0);
}

TEST(QtClock, ReadsTheSystemTimeInMicroseconds) {
    base::QtClock clock;
    const auto system = std::chrono::system_clock::now();
    const auto ours = clock.nowUtc();
    EXPECT_LT(std::chrono::abs(ours - std::chrono::time_point_cast<base::Microseconds>(system)),
              1s);
}

TEST(QtClock, AwakeTimeRunsOnAsRealTimePasses) {
    base::QtClock clock;
    QElapsedTimer elapsed;
    elapsed.start();
    const base::Microseconds first = clock.awakeTime();
    // The 5 s upper bound catches an awake time counted in the wrong unit.
    test::spinUntil([&] { return elapsed.elapsed() >= 50; });
    const base::Microseconds second = clock.awakeTime();
    EXPECT_GE(second - first, 50ms);
    EXPECT_LT(second - first, 5s);
}

TEST(VirtualClock, AStepOfTheWallClockLeavesTheAwakeTimeAndWhatTimersHaveLeft) {
    test::VirtualClock clock;
    std::vector<base::Instant> ticks;
    base::Timer timer =
        clock.startTimer(60s, base::TimerMode::Periodic, [&] { ticks.push_back(clock.nowUtc()); });
    const base::Instant start = clock.nowUtc();
    clock.advance(20s);
    clock.stepWall(1h);  // slept an hour, 40 s before the tick
    EXPECT_EQ(clock.nowUtc(), start + 1h + 20s);
    EXPECT_EQ(clock.awakeTime(), base::Microseconds(20s));
    EXPECT_TRUE(ticks.empty());
    clock.advance(40s);
    clock.stepWall(-10min);  // set back
    clock.advance(60s);
    EXPECT_EQ(ticks, (std::vector<base::Instant>{start + 1h + 60s, start + 1h - 10min + 120s}));
    EXPECT_EQ(clock.awakeTime(), base::Microseconds(120s));
}

TEST(VirtualClock, RunsPostsBeforeTimersAndTimersInTheOrderTheyFallDue) {
    test::VirtualClock clock;
    std::vector<std::string> ran;
    auto slow = clock.startTimer(3s, base::TimerMode::Once, [&] { ran.push_back("3s"); });
    auto fast = clock.startTimer(1s, base::TimerMode::Periodic, [&] {
        ran.push_back("1s");
        clock.post([&] { ran.push_back("posted by 1s"); });
    });
    clock.post([&] { ran.push_back("posted"); });
    clock.advance(3s);
    // Posted tasks run before any timer, and a task posted by a tick runs before the next tick. At
    // 3 s both timers are due, and the one-shot timer, which was started first, runs before the
    // periodic one.
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "1s", "posted by 1s", "1s", "posted by 1s",
                                             "3s", "1s", "posted by 1s"}));
    EXPECT_EQ(clock.nowUtc(), test::VirtualClock::defaultStart() + 3s);
}

}  // namespace
}  // namespace kestro
