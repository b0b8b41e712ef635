/*
 * Checks Broadcast<int> on a VirtualClock, where add() only queues an event and clock.runPending()
 * delivers it. An event reaches only the listeners registered when it was added that are still
 * registered when it is delivered. A listener stays registered while its Subscription handle lives
 * and has not been cancelled. Destroying the Broadcast drops its queued events, and a listener may
 * cancel another one during delivery.
 */
#include "base/broadcast.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/virtual_clock.h"

namespace kestro::base {
namespace {

TEST(Broadcast, EventsReachEveryListenerLaterAndInOrder) {
    test::VirtualClock clock;
    Broadcast<int> events(clock);
    std::vector<int> first;
    std::vector<int> second;
    Subscription a = events.listen([&](int value) { first.push_back(value); });
    Subscription b = events.listen([&](int value) { second.push_back(value); });
    events.add(1);
    events.add(2);
    // Delivery happens only inside runPending(), so nothing has arrived yet; after it, each
    // listener has both events in the order they were added.
    EXPECT_TRUE(first.empty()) << "delivered inside add()";
    clock.runPending();
    EXPECT_EQ(first, (std::vector<int>{1, 2}));
    EXPECT_EQ(second, (std::vector<int>{1, 2}));
}

TEST(Broadcast, WhoListensWhenTheEventIsAddedAndStillListensGetsIt) {
    test::VirtualClock clock;
    Broadcast<int> events(clock);
    std::vector<int> seen;
    events.add(1);  // nobody listens: lost
    Subscription subscription = events.listen([&](int value) { seen.push_back(value); });
    clock.runPending();
    EXPECT_TRUE(seen.empty());

    events.add(2);
    subscription.cancel();  // already on its way: stopped all the same
    clock.runPending();
    EXPECT_TRUE(seen.empty());

    Subscription late;
    {
        Subscription dropped = events.listen([&](int value) { seen.push_back(value); });
        events.add(3);
        // This listener registers after add(3), so it must not receive 3, while `dropped` is
        // destroyed at the end of the block before delivery; only `late` remains registered.
        late = events.listen([&](int value) { seen.push_back(value * 10); });
    }  // the first handle goes out of scope before delivery
    clock.runPending();
    EXPECT_TRUE(seen.empty()) << "a listener that came after the event got it";
    EXPECT_EQ(events.listenerCount(), 1u);
}

TEST(Broadcast, EventsQueuedWhenTheBroadcastEndsAreDropped) {
    test::VirtualClock clock;
    std::vector<int> seen;
    Subscription subscription;
    {
        Broadcast<int> events(clock);
        subscription = events.listen([&](int value) { seen.push_back(value); });
        events.add(1);
    }
    clock.runPending();
    EXPECT_TRUE(seen.empty());
    // The Broadcast is already gone here, and cancelling its handle afterwards must still be
    // harmless.
    subscription.cancel();  // and the handle outlives it harmlessly
}

TEST(Broadcast, AListenerMayCancelAnotherDuringDelivery) {
    test::VirtualClock clock;
    Broadcast<int> events(clock);
    std::vector<std::string> calls;
    Subscription second;
    Subscription first = events.listen([&](int) {
        calls.push_back("first");
        second.cancel();
    });
    second = events.listen([&](int) { calls.push_back("second"); });
    events.add(1);
    clock.runPending();
    // Listeners run in the order they registered, so the first one cancels the second before the
    // second's turn in the same delivery.
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace kestro::base
