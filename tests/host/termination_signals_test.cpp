// The system's requests to end the program reach its event loop, never the signal handler's
// moment, and a second one ends it at once.
#include "host/linux/termination_signals.h"

#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/event_loop.h"

namespace kestro::host {
namespace {

TEST(TerminationSignals, EachRequestToEndReachesTheEventLoop) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        int requests = 0;
        const TerminationSignals termination([&] { ++requests; });
        std::raise(signal);
        EXPECT_EQ(requests, 0) << "handled inside the signal handler";
        EXPECT_TRUE(test::spinUntil([&] { return requests == 1; }));
    }
}

TEST(TerminationSignals, ASecondRequestEndsTheProgramAtOnce) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                const TerminationSignals termination([] {});
                std::raise(signal);
                std::raise(signal);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(signal), "");
    }
}

TEST(TerminationSignals, GoneTheyLeaveTheSignalsToTheSystem) {
    {
        const TerminationSignals termination([] {});
    }
    EXPECT_EXIT(
        {
            std::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace kestro::host
