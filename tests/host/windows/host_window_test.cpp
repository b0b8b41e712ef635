// The window that holds the engine, driven with the test engine on Wine's window station:
// when it shows itself, what the engine sees first, the plugins' registration, what a
// failing engine leaves behind and what the end of the session takes.
#include "host/windows/host_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "channels/channel_names.h"
#include "tests/support/test_engine/test_engine.h"

namespace kestro::host {
namespace {

using testing::PumpMessages;
using testing::TestEngineEmbedding;
using testing::TestEngineOptions;

engine::EngineProject Project() {
    auto project = engine::EngineProject::fromDataFolder(QStringLiteral("data"));
    project.entryPointArguments = {"--from-test"};
    return project;
}

// Counts the times the window is made visible, and what reaches the base's handling.
class ObservedHostWindow : public HostWindow {
public:
    using HostWindow::HostWindow;
    int shown = 0;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_SHOWWINDOW && wparam == TRUE) {
            ++shown;
        }
        return HostWindow::HandleMessage(window, message, wparam, lparam);
    }
};

std::vector<std::string> EventsStartingWith(const testing::TestEngineLog& log,
                                            const std::string& prefix) {
    std::vector<std::string> found;
    std::copy_if(log.events.begin(), log.events.end(), std::back_inserter(found),
                 [&](const std::string& event) { return event.rfind(prefix, 0) == 0; });
    return found;
}

TEST(HostWindow, StaysHiddenUntilTheFirstFrameAndIsShownOnce) {
    TestEngineEmbedding embedding;
    ObservedHostWindow window(Project(), embedding);
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
    EXPECT_FALSE(IsWindowVisible(window.GetHandle())) << "visible before any frame";
    EXPECT_EQ(embedding.log().frames, 0);

    PumpMessages();  // the redraw the host asked for
    EXPECT_EQ(embedding.log().frames, 1);
    EXPECT_TRUE(IsWindowVisible(window.GetHandle()));
    EXPECT_EQ(window.shown, 1);

    // Later frames leave the window alone: a user who hid it keeps it hidden.
    ShowWindow(window.GetHandle(), SW_HIDE);
    for (int frame = 0; frame < 3; ++frame) {
        embedding.requestFrame();
    }
    PumpMessages();
    EXPECT_EQ(embedding.log().frames, 4);
    EXPECT_FALSE(IsWindowVisible(window.GetHandle()));
    EXPECT_EQ(window.shown, 1);
}

TEST(HostWindow, StartsTheEngineWithItsProjectInAViewOfTheClientArea) {
    TestEngineEmbedding embedding;
    HostWindow window(Project(), embedding);
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));

    const engine::EngineProject& project = embedding.log().project;
    EXPECT_EQ(project.assetFolder, QStringLiteral("data\\app_assets"));
    EXPECT_EQ(project.icuDataFile, QStringLiteral("data\\icudtl.dat"));
    EXPECT_EQ(project.appLibraryFile, QStringLiteral("data\\app.so"));
    EXPECT_EQ(project.entryPointName, "");
    EXPECT_EQ(embedding.log().project.entryPointArguments, std::vector<std::string>{"--from-test"});
    const RECT client = window.ClientArea();
    const std::string size = std::to_string(client.right - client.left) + "x" +
                             std::to_string(client.bottom - client.top);
    EXPECT_EQ(EventsStartingWith(embedding.log(), "view controller created"),
              std::vector<std::string>{"view controller created " + size});

    // The view is the window's child content, filling it, also after a resize.
    HWND view = embedding.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetAncestor(view, GA_PARENT), window.GetHandle());
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT resized = window.ClientArea();
    RECT content{};
    GetClientRect(view, &content);
    EXPECT_EQ(content.right, resized.right);
    EXPECT_EQ(content.bottom, resized.bottom);
}

TEST(HostWindow, RegistersThePluginsInOrderBeforeEmbeddingTheView) {
    TestEngineEmbedding embedding;
    HostWindow window(Project(), embedding);
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
    EXPECT_EQ(EventsStartingWith(embedding.log(), "registrar"),
              (std::vector<std::string>{"registrar ActiveWindowProviderPlugin (parked)",
                                        "registrar AlertDialogPlugin (parked)",
                                        "registrar UrlOpenerPlugin (parked)"}));
}

TEST(HostWindow, TheEngineSeesEachMessageFirstAndWhatItHandlesGoesNoFurther) {
    TestEngineOptions options;
    options.handledMessages = {{WM_CLOSE, 7}};
    TestEngineEmbedding embedding(options);
    HostWindow window(Project(), embedding);
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));

    // Default processing of WM_CLOSE would destroy the window.
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_CLOSE, 0, 0), 7);
    EXPECT_TRUE(IsWindow(window.GetHandle()));
    EXPECT_EQ(embedding.log().events.back(), "message 0x0010");

    // One it leaves gets the window's own handling.
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)), 0);
    EXPECT_EQ(embedding.log().events.back(), "message 0x0005");
}

// Default processing of WM_FONTCHANGE leaves no trace to check; the order is what counts.
TEST(HostWindow, FontChangesReloadTheEnginesFontsAfterItsFirstLook) {
    TestEngineEmbedding embedding;
    HostWindow window(Project(), embedding);
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
    EXPECT_EQ(SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0), 0);
    EXPECT_EQ(embedding.log().fontReloads, 1);
    const auto& events = embedding.log().events;
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "message 0x001D");
    EXPECT_EQ(events.back(), "fonts reloaded");
}

TEST(HostWindow, DestroyingTheWindowShutsTheEngineDownAndLaterMessagesSkipIt) {
    TestEngineEmbedding embedding;
    HostWindow window(Project(), embedding);
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
    window.SetQuitWhenClosed(false);
    DestroyWindow(window.GetHandle());
    const auto& events = embedding.log().events;
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "view controller destroyed");
    EXPECT_EQ(events.back(), "engine destroyed");
    EXPECT_EQ(embedding.view(), nullptr);
}

// The quit message's exit code, once taken off the queue; none when none was posted.
std::optional<WPARAM> TakeQuitMessage() {
    MSG message;
    std::optional<WPARAM> code;
    // Only the quit message: Qt's own messages in the queue must reach Qt.
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE) {
        code = message.wParam;
    }
    return code;
}

TEST(HostWindow, TheEndOfTheSessionReleasesTheContentBeforeItsMessageReturns) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        LRESULT result;
        bool ends;
    };
    const Case cases[] = {
        {"asked before a logout", WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, TRUE, false},
        {"asked before a shutdown", WM_QUERYENDSESSION, 0, 0, TRUE, false},
        {"the logout goes ahead", WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, 0, true},
        {"the shutdown goes ahead", WM_ENDSESSION, TRUE, 0, 0, true},
        {"the logout was cancelled", WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestEngineEmbedding embedding;
        HostWindow window(Project(), embedding);
        ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
        window.SetQuitWhenClosed(true);
        HWND handle = window.GetHandle();
        const std::size_t before = embedding.log().events.size();

        EXPECT_EQ(SendMessageW(handle, c.message, c.wparam, c.lparam), c.result);

        // Windows may end the process as soon as the message returns: whatever goes must
        // have gone by then.
        const std::vector<std::string> during(embedding.log().events.begin() + before,
                                              embedding.log().events.end());
        ASSERT_FALSE(during.empty());
        EXPECT_EQ(during.front(),
                  "message " + std::string(c.message == WM_ENDSESSION ? "0x0016" : "0x0011"))
            << "the engine did not see it first";
        const std::vector<std::string> released{"view controller destroyed", "engine destroyed"};
        if (c.ends) {
            ASSERT_GE(during.size(), 3u);
            EXPECT_EQ(std::vector<std::string>(during.end() - 2, during.end()), released);
            EXPECT_EQ(embedding.view(), nullptr);
            EXPECT_FALSE(IsWindow(handle));
            EXPECT_EQ(TakeQuitMessage(), std::optional<WPARAM>(0))
                << "the loop does not end with 0";
        } else {
            EXPECT_EQ(std::find(during.begin(), during.end(), released.front()), during.end());
            EXPECT_NE(embedding.view(), nullptr);
            EXPECT_TRUE(IsWindow(handle));
            EXPECT_EQ(TakeQuitMessage(), std::nullopt);
        }
        // The window that goes at the end of the case leaves no quit for the next one.
        window.SetQuitWhenClosed(false);
    }
}

TEST(HostWindow, AnEngineWithoutAViewShowsNoWindowAndRegistersNothing) {
    TestEngineOptions options;
    options.failViewController = true;
    TestEngineEmbedding embedding(options);
    HWND handle = nullptr;
    {
        ObservedHostWindow window(Project(), embedding);

        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("Failed to create view controller."), std::string::npos) << errors;

        PumpMessages();
        EXPECT_EQ(window.shown, 0);
        EXPECT_TRUE(EventsStartingWith(embedding.log(), "registrar").empty());
        EXPECT_EQ(embedding.log().frames, 0);
        // Messages that still come reach the window's own handling, not a missing engine.
        EXPECT_EQ(SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0), 0);
        EXPECT_EQ(embedding.log().fontReloads, 0);
        handle = window.GetHandle();
        ASSERT_NE(handle, nullptr);
    }
    // The object took its hidden window and the class with it.
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(Win32Window::ClassRegistered());
}

TEST(HostWindow, RegistrarLookupWithoutAnEngineSaysSoAndGivesNone) {
    TestEngineOptions options;
    options.failViewController = true;
    TestEngineEmbedding embedding(options);
    ::testing::internal::CaptureStderr();
    engine::WindowsViewController controller(100, 100, Project(), embedding);
    EXPECT_EQ(controller.engine(), nullptr);
    EXPECT_EQ(controller.view(), nullptr);
    EXPECT_EQ(controller.registrarForPlugin("UrlOpenerPlugin"), nullptr);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Cannot get plugin registrar on an engine that isn't running; call Run "
                          "first."),
              std::string::npos)
        << errors;
}

// Settles a channel call through the thread's message loop, where Qt delivers replies.
nlohmann::json Call(channels::ChannelRegistry& registry, std::string_view channel,
                    std::string_view method) {
    auto reply = registry.invokeMethod(std::string(channel), {std::string(method), nullptr});
    for (int turn = 0; turn < 500 && !reply.isSettled(); ++turn) {
        PumpMessages();
        Sleep(10);
    }
    if (!reply.isSettled()) {
        return "unsettled";
    }
    try {
        return reply.get();
    } catch (const channels::ChannelError& error) {
        return error.code();
    }
}

TEST(HostWindow, ThePluginsAnswerOnTheEnginesChannels) {
    TestEngineEmbedding embedding;
    HostWindow window(Project(), embedding);
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
    ASSERT_NE(embedding.channels(), nullptr);
    // The provider answers, with a description or its own error, but not "no_handler".
    const nlohmann::json answer =
        Call(*embedding.channels(), channels::kActiveWindow, channels::kGetActiveWindowInfo);
    EXPECT_NE(answer, "unsettled");
    EXPECT_NE(answer, "no_handler");
    EXPECT_EQ(Call(*embedding.channels(), "kestro/unregistered", "anything"), "no_handler");
}

}  // namespace
}  // namespace kestro::host
