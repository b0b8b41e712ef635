// The Windows session watcher over the real clock, on Qt's event loop, told of sleep and
// locks by real window messages to its real hidden window (on Wine's window station):
// sent as the system sends the power messages, posted as it posts the session's, and sent
// from another thread, which the loop must let in while it waits.
#include "app/platform/windows/session_watcher_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/session.h"
#include "base/qt_clock.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_loop.h"

namespace kestro::app::platform {
namespace {

using away::SessionChange;
using away::SessionEvent;

// The watcher's windows among this process's top-level windows: those of another process
// on the same Wine server are not the test's.
std::vector<HWND> watcherWindowsOfThisProcess() {
    std::vector<HWND> found;
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, SessionWatcherWindows::kWindowClass,
                                   nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) {
            found.push_back(window);
        }
    }
    return found;
}

BOOL CALLBACK collectTopLevel(HWND window, LPARAM windows) {
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
    return TRUE;
}

std::wstring titleOf(HWND window) {
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    return title;
}

HWND startedWatcherWindow(SessionWatcherWindows& watcher) {
    watcher.start();
    const auto windows = watcherWindowsOfThisProcess();
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? nullptr : windows.front();
}

TEST(SessionWatcherWindows, KeepsOneHiddenTopLevelWindowWhileItLivesAndSaysNothing) {
    base::QtClock clock;
    test::ConsoleCapture console;
    std::optional<SessionWatcherWindows> watcher(std::in_place, clock);
    EXPECT_TRUE(watcherWindowsOfThisProcess().empty()) << "nothing is made before start()";

    watcher->start();
    watcher->start();
    const auto windows = watcherWindowsOfThisProcess();
    ASSERT_EQ(windows.size(), 1u) << "a second start() makes nothing";
    const HWND window = windows.front();
    EXPECT_EQ(titleOf(window), SessionWatcherWindows::kWindowTitle);
    EXPECT_FALSE(IsWindowVisible(window));
    // A message-only window has the message window for its parent, and EnumWindows, as the
    // system's broadcast of WM_POWERBROADCAST, passes it by.
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    std::vector<HWND> topLevel;
    EnumWindows(&collectTopLevel, reinterpret_cast<LPARAM>(&topLevel));
    EXPECT_NE(std::find(topLevel.begin(), topLevel.end(), window), topLevel.end());
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId())
        << "the thread that started it, whose loop dispatches its messages";
    EXPECT_EQ(console.lines(), std::vector<std::string>{})
        << "the window and the session's notifications are made here";

    watcher.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(watcherWindowsOfThisProcess().empty());
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), SessionWatcherWindows::kWindowClass,
                                 &windowClass))
        << "the class goes with the last window of it";

    // The next watcher of the process makes its class and window again.
    SessionWatcherWindows next(clock);
    EXPECT_NE(startedWatcherWindow(next), nullptr);
}

TEST(SessionWatcherWindows, MadeByThePlatform) {
    base::QtClock clock;
    const auto watcher = makeSessionWatcher(clock);
    ASSERT_NE(dynamic_cast<SessionWatcherWindows*>(watcher.get()), nullptr);
    watcher->start();
    EXPECT_EQ(watcherWindowsOfThisProcess().size(), 1u);
}

enum class Way { Sent, Posted, SentFromAnotherThread };

const char* nameOf(Way way) {
    switch (way) {
        case Way::Sent:
            return "sent";
        case Way::Posted:
            return "posted";
        case Way::SentFromAnotherThread:
            return "sent from another thread";
    }
    return "?";
}

// What the window answered; none when it was posted.
std::optional<LRESULT> deliver(Way way, HWND window, UINT message, WPARAM code) {
    switch (way) {
        case Way::Sent:
            return SendMessageW(window, message, code, 0);
        case Way::Posted:
            EXPECT_TRUE(PostMessageW(window, message, code, 0));
            return std::nullopt;
        case Way::SentFromAnotherThread: {
            // Shared with the thread, which a loop that never lets the message in leaves
            // waiting past the end of the test.
            struct Sending {
                std::atomic<bool> done = false;
                LRESULT answer = 0;
            };
            const auto sending = std::make_shared<Sending>();
            std::thread sender([sending, window, message, code] {
                sending->answer = SendMessageW(window, message, code, 0);
                sending->done = true;
            });
            const bool letIn = test::spinUntil([&] { return sending->done.load(); });
            EXPECT_TRUE(letIn) << "the loop does not let in a message sent from another thread";
            if (!letIn) {
                sender.detach();
                return std::nullopt;
            }
            sender.join();
            return sending->answer;
        }
    }
    return std::nullopt;
}

TEST(SessionWatcherWindows, TellsSleepWakeLockAndUnlockAndNothingElse) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM code;
        std::vector<SessionEvent> published;
        // What a power message the watcher takes must be answered.
        std::optional<LRESULT> answer;
    };
    const Case cases[] = {
        {"suspend", WM_POWERBROADCAST, PBT_APMSUSPEND, {SessionEvent::Sleep}, TRUE},
        {"woken by itself", WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, {SessionEvent::Wake}, TRUE},
        {"woken by the user", WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, {SessionEvent::Wake}, TRUE},
        {"power status change", WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, {}, std::nullopt},
        // The codes of the two messages overlap: 8 is unlock in one, standby's end in the
        // other; 4 is suspend in one, a remote session's end in the other.
        {"resumed from standby", WM_POWERBROADCAST, PBT_APMRESUMESTANDBY, {}, std::nullopt},
        {"lock", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, {SessionEvent::Lock}, std::nullopt},
        {"unlock", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, {SessionEvent::Unlock}, std::nullopt},
        {"remote disconnect", WM_WTSSESSION_CHANGE, WTS_REMOTE_DISCONNECT, {}, std::nullopt},
        {"console disconnect", WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, {}, std::nullopt},
        {"logon", WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, {}, std::nullopt},
        {"another message with suspend's code", WM_USER, PBT_APMSUSPEND, {}, std::nullopt},
    };
    base::QtClock clock;
    SessionWatcherWindows watcher(clock);
    const HWND window = startedWatcherWindow(watcher);
    ASSERT_NE(window, nullptr);

    for (const Way way : {Way::Sent, Way::Posted, Way::SentFromAnotherThread}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + nameOf(way));
            std::vector<SessionChange> published;
            const auto subscription = watcher.onChanged().listen(
                [&](const SessionChange& change) { published.push_back(change); });
            const base::Instant before = clock.nowUtc();
            const std::optional<LRESULT> answer = deliver(way, window, c.message, c.code);
            if (c.answer && answer) {
                EXPECT_EQ(*answer, *c.answer);
            }
            // A lock posted behind it is delivered after whatever it published: once the
            // lock is in, nothing else of it is still on its way.
            ASSERT_TRUE(PostMessageW(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0));
            std::vector<SessionEvent> expected = c.published;
            expected.push_back(SessionEvent::Lock);
            EXPECT_TRUE(test::spinUntil([&] { return published.size() >= expected.size(); }));
            const base::Instant after = clock.nowUtc();

            std::vector<SessionEvent> events;
            for (const SessionChange& change : published) {
                events.push_back(change.event);
                EXPECT_GE(change.at, before) << "stamped when it came";
                EXPECT_LE(change.at, after);
            }
            EXPECT_EQ(events, expected);
        }
    }
}

}  // namespace
}  // namespace kestro::app::platform
