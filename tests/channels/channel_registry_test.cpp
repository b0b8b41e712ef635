/*
 * Checks ChannelRegistry on a VirtualClock: invokeMethod sends a method call to the handler set
 * for a channel and returns a Future of the JSON reply. The handler runs only when the clock runs
 * pending work. A reply passed to result.error() and a call on a channel with no handler both
 * settle the future with a ChannelError carrying a code and a message. A handler that never
 * answers fails the call as well.
 */
#include "channels/channel_registry.h"

#include <gtest/gtest.h>

#include "tests/support/virtual_clock.h"

namespace kestro::channels {
namespace {

TEST(ChannelRegistry, CallReachesTheHandlerAndItsReplyComesBackLater) {
    test::VirtualClock clock;
    ChannelRegistry channels(clock);
    MethodCall seen;
    channels.setHandler("test/echo", [&](const MethodCall& call, const MethodResult& result) {
        seen = call;
        result.success({{"echo", call.arguments}});
    });

    // A call is a method name plus JSON arguments; here the handler echoes the arguments back
    // under "echo".
    auto reply = channels.invokeMethod("test/echo", {"say", {{"text", "привет"}}});
    EXPECT_FALSE(reply.isSettled()) << "the handler ran inside the call";
    clock.runPending();
    EXPECT_EQ(seen.method, "say");
    ASSERT_TRUE(reply.isSettled());
    EXPECT_EQ(reply.get(), (nlohmann::json{{"echo", {{"text", "привет"}}}}));
}

TEST(ChannelRegistry, ErrorReplyAndMissingHandlerFailTheCall) {
    struct Case {
        const char* channel;
        const char* code;
        const char* message;
    };
    test::VirtualClock clock;
    ChannelRegistry channels(clock);
    channels.setHandler("test/refuse", [](const MethodCall&, const MethodResult& result) {
        result.error("denied", "not today");
    });
    channels.setHandler("test/removed", [](const MethodCall&, const MethodResult&) {});
    // Setting nullptr removes the handler, so this channel behaves like one that was never set.
    channels.setHandler("test/removed", nullptr);
    for (const Case c :
         {Case{"test/refuse", "denied", "not today"},
          Case{"test/removed", "no_handler", "No handler for method m on channel test/removed"},
          Case{"test/none", "no_handler", "No handler for method m on channel test/none"}}) {
        SCOPED_TRACE(c.channel);
        // For a missing handler the message names both the method (m) and the channel.
        auto reply = channels.invokeMethod(c.channel, {"m", nullptr});
        clock.runPending();
        ASSERT_TRUE(reply.hasError());
        try {
            reply.get();
        } catch (const ChannelError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ChannelRegistry, HandlerThatNeverAnswersFailsTheCallInsteadOfHangingIt) {
    test::VirtualClock clock;
    ChannelRegistry channels(clock);
    // The handler returns without calling success() or error(); after runPending the reply must be
    // failed, not left pending.
    channels.setHandler("test/silent", [](const MethodCall&, const MethodResult&) {});
    auto reply = channels.invokeMethod("test/silent", {"m", nullptr});
    clock.runPending();
    EXPECT_TRUE(reply.hasError());
}

}  // namespace
}  // namespace kestro::channels
