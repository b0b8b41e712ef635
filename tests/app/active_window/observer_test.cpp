// The active-window observer in virtual time, with the provider stood in for on the
// request channels.
#include "app/active_window/active_window_observer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "channels/channel_names.h"
#include "tests/support/console_capture.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/window_provider.h"

namespace kestro::app::active_window {
namespace {

using namespace std::chrono_literals;

class ObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        subscription = observer.listen(
            [this](const std::optional<ActiveWindowInfo>& info) { seen.push_back(info); });
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> result;
        for (const auto& info : seen) {
            result.push_back(info ? info->title : "<none>");
        }
        return result;
    }

    test::VirtualClock clock;
    channels::ChannelRegistry channels{clock};
    test::WindowProvider provider{channels};
    ActiveWindow activeWindow{channels};
    ActiveWindowObserver observer{clock, activeWindow};
    std::vector<std::optional<ActiveWindowInfo>> seen;
    base::Subscription subscription;
    test::ConsoleCapture console;
};

TEST_F(ObserverTest, LooksEveryFiveSecondsAndHandsOverEachNewWindowOnce) {
    provider.show("Отчёт.docx - Word", "Word", "C:\\Office\\WINWORD.EXE");
    observer.start();
    // The first look comes a full five seconds after start, not at it: at 4999 ms the provider has
    // not even been asked.
    clock.advance(4999ms);
    EXPECT_EQ(provider.requests, 0);
    EXPECT_TRUE(seen.empty());
    clock.advance(1ms);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]->appName, std::optional<std::string>("Word"));
    EXPECT_EQ(seen[0]->bundleId, std::optional<std::string>("C:\\Office\\WINWORD.EXE"));
    // The provider was shown no host name, yet the event carries one.
    EXPECT_TRUE(seen[0]->hostName.has_value());

    // The ticks at 10 s and 15 s find the window unchanged, so nothing new is handed over.
    clock.advance(10s);  // the same window twice more
    EXPECT_EQ(seen.size(), 1u);
    provider.show("Отчёт (2).docx - Word", "Word", "C:\\Office\\WINWORD.EXE");
    // Only the title differs, and that alone makes the window new.
    clock.advance(5s);  // the title alone changed
    EXPECT_EQ(titles(), (std::vector<std::string>{"Отчёт.docx - Word", "Отчёт (2).docx - Word"}));
}

TEST_F(ObserverTest, EmptyTitlesAreNoWindowAndAMissingOneIsError) {
    observer.start();
    // An empty title is taken as no window at all.
    provider.reply = {{"title", ""}, {"name", "x"}};
    clock.advance(15s);  // three absent descriptions in a row reach the listener once
    // With no title key, the listener gets a window titled "ERROR" rather than nothing.
    provider.reply = {{"name", "shell"}};
    clock.advance(5s);
    EXPECT_EQ(titles(), (std::vector<std::string>{"<none>", "ERROR"}));
    EXPECT_TRUE(seen[1]->hostName.has_value());
}

// A provider that cannot tell in this session is no fault: the console says it plainly,
// once while it lasts, and again only when the reason changes; a reply that is not
// understood is a fault. Either way the listeners hear why.
TEST_F(ObserverTest, AFailedLookIsToldToTheListenersAndSaidOnceUntilItChanges) {
    std::vector<std::optional<WindowUnreadable>> told;
    // This form of listen takes a second callback, which hears why a look failed, or std::nullopt
    // once looks work again.
    auto listening = observer.listen(
        [](const std::optional<ActiveWindowInfo>&) {},
        [&](const std::optional<WindowUnreadable>& unreadable) { told.push_back(unreadable); });
    observer.start();
    // A reply that is not a JSON object is a fault: its console line starts "Unhandled error" and
    // the code told is empty.
    provider.reply = nlohmann::json::array({"not", "a", "map"});
    clock.advance(5s);
    provider.reply = {{"title", 7}};
    clock.advance(5s);
    // A failure without a code reaches listeners with the code "unavailable". Its three ticks, at
    // 15, 20 and 25 s, give one console line and one told entry.
    provider.failure = "no X display";
    clock.advance(15s);
    // A code with a new message is a changed reason, so both the console and the listeners hear
    // again, and the console line adds how to turn the extension on.
    provider.failureCode = std::string(channels::kGnomeExtensionOff);
    provider.failure = "the GNOME Shell extension is not on";
    clock.advance(15s);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                  "Unhandled error: The active-window reply is not a map",
                  "Unhandled error: The active-window reply's \"title\" is not a text",
                  "The foreground window cannot be read (no X display); the reports name no "
                  "application until it can",
                  "The foreground window cannot be read: the GNOME Shell extension "
                  "focus-reporter@kestro-time-tracker is not on, and under Wayland only it can "
                  "tell. Turn it on with \"gnome-extensions enable "
                  "focus-reporter@kestro-time-tracker\"; until then the reports name no "
                  "application"}));
    const std::vector<std::optional<WindowUnreadable>> failures{
        WindowUnreadable{"", "The active-window reply is not a map"},
        WindowUnreadable{"", "The active-window reply's \"title\" is not a text"},
        WindowUnreadable{"unavailable", "no X display"},
        WindowUnreadable{"gnome_extension_off", "the GNOME Shell extension is not on"}};
    EXPECT_EQ(told, failures);

    provider.show("Терминал", "xterm", "/usr/bin/xterm");
    // Two ticks see the same window, which is handed over once. The first good look also prints
    // the recovery line exactly once.
    clock.advance(10s);
    EXPECT_EQ(titles(), std::vector<std::string>{"Терминал"});
    EXPECT_EQ(console.lines().back(), "The foreground window can be read again");
    EXPECT_EQ(console.count("The foreground window can be read again"), 1);
    // Four reasons, each told once however many ticks repeated it, plus the std::nullopt that says
    // looks work again.
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told.back(), std::nullopt);
}

// What was in front before the provider failed is new again after it: a listener that
// took "no application" for the failure must hear of it.
TEST_F(ObserverTest, TheWindowBeforeAFailureIsHandedOverAgainAfterIt) {
    observer.start();
    provider.show("Терминал", "xterm", "/usr/bin/xterm");
    clock.advance(5s);
    provider.failure = "the X server went away";
    // Two failing ticks at 10 s and 15 s. The next two, at 20 s and 25 s, show the earlier window
    // again, and it is handed over as new.
    clock.advance(10s);
    provider.show("Терминал", "xterm", "/usr/bin/xterm");
    clock.advance(10s);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Терминал", "Терминал"}));
}

TEST_F(ObserverTest, FiltersAreReadForEveryEventAndStopAtTheFirstRefusal) {
    int secondCalls = 0;
    observer.filters.push_back(
        [](const std::optional<ActiveWindowInfo>& info) { return info && info->title != "skip"; });
    observer.filters.push_back([&](const std::optional<ActiveWindowInfo>&) {
        ++secondCalls;
        return true;
    });
    observer.start();
    provider.show("skip", "a", "/a");
    clock.advance(5s);
    EXPECT_EQ(secondCalls, 0);
    provider.show("keep", "a", "/a");
    clock.advance(5s);
    EXPECT_EQ(secondCalls, 1);
    // Filters are a plain member read at each event, so one added after start applies from the
    // next tick; this one refuses everything.
    observer.filters.push_back([](const std::optional<ActiveWindowInfo>&) { return false; });
    provider.show("keep too", "a", "/a");
    clock.advance(5s);
    // "skip" fell to the first filter and "keep too" to the third.
    EXPECT_EQ(titles(), std::vector<std::string>{"keep"});
}

TEST_F(ObserverTest, StartingAgainLeavesOneTimerCountingFromTheLatestStart) {
    provider.show("a", "a", "/a");
    observer.start();
    clock.advance(3s);
    // Restarting at 3 s drops the first timer and counts five seconds from here.
    observer.start();
    EXPECT_EQ(clock.activeTimers().size(), 1u);
    clock.advance(4s);
    // At 7 s only four seconds have passed since the latest start, and the first start's tick at 5
    // s never came.
    EXPECT_EQ(provider.requests, 0);
    clock.advance(1s);
    EXPECT_EQ(provider.requests, 1);
}

TEST_F(ObserverTest, SlowRepliesArePublishedInTheOrderTheyArrive) {
    std::vector<channels::MethodResult> waiting;
    // Calls on the active-window channel now land here and are not answered until the test answers
    // them, so each request stays open.
    channels.setHandler(std::string(channels::kActiveWindow),
                        [&](const channels::MethodCall&, const channels::MethodResult& result) {
                            waiting.push_back(result);
                        });
    observer.start();
    clock.advance(10s);
    // The ticks at 5 s and 10 s each ask, even with the first question still open.
    ASSERT_EQ(waiting.size(), 2u) << "the second tick did not wait for the first reply";
    waiting[1].success({{"title", "second asked"}});
    // Running pending work lets this answer be handled before the earlier one is given, so arrival
    // order is the reverse of asking order.
    clock.runPending();
    waiting[0].success({{"title", "first asked"}});
    clock.runPending();
    EXPECT_EQ(titles(), (std::vector<std::string>{"second asked", "first asked"}));
}

TEST_F(ObserverTest, EachListenerHasAChainOfItsOwn) {
    provider.show("a", "a", "/a");
    observer.start();
    clock.advance(5s);
    EXPECT_EQ(titles(), std::vector<std::string>{"a"});

    // A listener that comes later has seen nothing yet: the same window is new to it, and
    // a repeat only to the first.
    std::vector<std::string> other;
    auto second = observer.listen([&](const std::optional<ActiveWindowInfo>& info) {
        other.push_back(info ? info->title : "<none>");
    });
    clock.advance(5s);
    EXPECT_EQ(other, std::vector<std::string>{"a"});
    EXPECT_EQ(titles(), std::vector<std::string>{"a"});

    // One that goes takes nothing of the other's with it.
    second.cancel();
    provider.show("b", "b", "/b");
    clock.advance(5s);
    EXPECT_EQ(titles(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(other, std::vector<std::string>{"a"});
}

TEST_F(ObserverTest, NothingArrivesFromAnObserverThatHasEnded) {
    std::vector<channels::MethodResult> waiting;
    channels.setHandler(std::string(channels::kActiveWindow),
                        [&](const channels::MethodCall&, const channels::MethodResult& result) {
                            waiting.push_back(result);
                        });
    int reached = 0;
    {
        // An observer of its own over the same clock and active window, ended by the closing
        // brace.
        ActiveWindowObserver shortLived(clock, activeWindow);
        auto listening =
            shortLived.listen([&](const std::optional<ActiveWindowInfo>&) { ++reached; });
        shortLived.start();
        clock.advance(10s);
        ASSERT_EQ(waiting.size(), 2u);
        // Nothing runs the clock between this answer and the end of the scope, so it can only be
        // handled once the observer is gone.
        waiting[0].success({{"title", "on its way when the observer ends"}});
    }
    waiting[1].success({{"title", "after the observer ended"}});
    // For a live observer, a minute would mean twelve more ticks.
    clock.advance(1min);
    EXPECT_EQ(reached, 0) << "an event reached the listener of an ended observer";
    EXPECT_EQ(waiting.size(), 2u) << "an ended observer went on polling";
}

}  // namespace
}  // namespace kestro::app::active_window
