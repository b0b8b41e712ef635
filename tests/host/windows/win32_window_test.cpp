// The Win32 top-level window on a real window station (Wine's): how its procedure routes
// messages, when it quits, how the class registration is shared, and the title bar's theme.
#include "host/windows/win32_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace kestro::host {
namespace {

// Records what reaches the object's handler, then lets the base handle it.
class RecordingWindow : public Win32Window {
public:
    std::vector<UINT> handled;
    LRESULT lastResult = -1;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
        handled.push_back(message);
        lastResult = Win32Window::HandleMessage(window, message, wparam, lparam);
        return lastResult;
    }
};

bool QuitPosted() {
    MSG message;
    bool quit = false;
    // Only the quit message: Qt's own messages in the queue must reach Qt.
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE) {
        quit = true;
    }
    return quit;
}

bool ClassKnownToTheSystem() {
    WNDCLASSW record;
    return GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::ClassName(), &record) != FALSE;
}

TEST(Win32Window, MessagesBeforeCreationGetDefaultProcessingAndTheRestReachTheObject) {
    RecordingWindow window;
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
    ASSERT_NE(window.GetHandle(), nullptr);
    // CreateWindowExW sends WM_GETMINMAXINFO before WM_NCCREATE: it must not reach the object
    // then (there is none yet), while WM_NCCALCSIZE and WM_CREATE come after and do.
    ASSERT_FALSE(window.handled.empty());
    EXPECT_NE(window.handled.front(), static_cast<UINT>(WM_GETMINMAXINFO));
    EXPECT_NE(std::find(window.handled.begin(), window.handled.end(), static_cast<UINT>(WM_CREATE)),
              window.handled.end());
    EXPECT_FALSE(IsWindowVisible(window.GetHandle())) << "shown before its content asked";
}

TEST(Win32Window, OpensHiddenAtTheStartRectangleOnA96DpiMonitor) {
    RecordingWindow window;
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
    RECT placed{};
    ASSERT_TRUE(GetWindowRect(window.GetHandle(), &placed));
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 10);
    EXPECT_EQ(placed.right, 1290);
    EXPECT_EQ(placed.bottom, 730);
    EXPECT_FALSE(IsWindowVisible(window.GetHandle()));
}

TEST(Win32Window, SizeWithoutContentChangesNothingAndReturnsZero) {
    RecordingWindow window;
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
    SendMessageW(window.GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
    EXPECT_EQ(window.handled.back(), static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(window.lastResult, 0);
}

TEST(Win32Window, ChildContentFillsTheClientAreaAndFollowsItsSize) {
    RecordingWindow window;
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                 window.GetHandle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    window.EmbedChild(child);
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client = window.ClientArea();
    RECT content{};
    GetWindowRect(child, &content);
    EXPECT_EQ(content.right - content.left, client.right - client.left);
    EXPECT_EQ(content.bottom - content.top, client.bottom - client.top);
}

TEST(Win32Window, DestroyingTheWindowQuitsOnlyWhenAskedTo) {
    for (const bool quitWhenClosed : {false, true}) {
        SCOPED_TRACE(quitWhenClosed);
        QuitPosted();  // nothing left over from before
        RecordingWindow window;
        ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
        window.SetQuitWhenClosed(quitWhenClosed);
        DestroyWindow(window.GetHandle());
        EXPECT_EQ(window.GetHandle(), nullptr);
        EXPECT_EQ(QuitPosted(), quitWhenClosed);
    }
}

TEST(Win32Window, TwoWindowsShareOneClassRegistrationUntilTheLastIsGone) {
    ASSERT_EQ(Win32Window::LiveWindowCount(), 0);
    auto first = std::make_unique<RecordingWindow>();
    auto second = std::make_unique<RecordingWindow>();
    ASSERT_TRUE(first->OpenWindow(L"first", kWindowStart));
    ASSERT_TRUE(second->OpenWindow(L"second", kWindowStart));
    EXPECT_EQ(Win32Window::LiveWindowCount(), 2);
    EXPECT_TRUE(Win32Window::ClassRegistered());

    first.reset();
    EXPECT_TRUE(Win32Window::ClassRegistered());
    EXPECT_TRUE(ClassKnownToTheSystem());
    EXPECT_TRUE(IsWindow(second->GetHandle()));

    second.reset();
    EXPECT_EQ(Win32Window::LiveWindowCount(), 0);
    EXPECT_FALSE(Win32Window::ClassRegistered());
    EXPECT_FALSE(ClassKnownToTheSystem());
}

// Records what the window asks of the desktop window manager for its title bar, which
// Wine's does not keep to be read back.
class ThemedWindow : public Win32Window {
public:
    std::vector<std::pair<HWND, BOOL>> darkModes;

protected:
    void SetTitleBarDarkMode(HWND window, BOOL dark) override {
        darkModes.emplace_back(window, dark);
        Win32Window::SetTitleBarDarkMode(window, dark);
    }
};

TEST(Win32Window, TitleBarFollowsTheUsersAppTheme) {
    constexpr const wchar_t* kKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const auto set = [key](DWORD value) {
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&value), sizeof(value));
    };
    // A dark app theme darkens the new window's title bar.
    set(0);
    EXPECT_EQ(Win32Window::SystemDarkMode(), std::optional<BOOL>(TRUE));
    ThemedWindow window;
    ASSERT_TRUE(window.OpenWindow(L"kestro_time_tracker", kWindowStart));
    const HWND handle = window.GetHandle();
    using Modes = std::vector<std::pair<HWND, BOOL>>;
    EXPECT_EQ(window.darkModes, (Modes{{handle, TRUE}}));

    // The user switches to light: the title bar follows when the system says so.
    set(1);
    EXPECT_EQ(Win32Window::SystemDarkMode(), std::optional<BOOL>(FALSE));
    SendMessageW(handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    EXPECT_EQ(window.darkModes, (Modes{{handle, TRUE}, {handle, FALSE}}));

    // A value that cannot be read leaves the title bar as it is.
    const wchar_t text[] = L"0";
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   sizeof(text));
    EXPECT_EQ(Win32Window::SystemDarkMode(), std::nullopt) << "a value of another type";
    SendMessageW(handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    RegDeleteValueW(key, L"AppsUseLightTheme");
    EXPECT_EQ(Win32Window::SystemDarkMode(), std::nullopt);
    SendMessageW(handle, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    EXPECT_EQ(window.darkModes.size(), 2u);
    RegCloseKey(key);
}

}  // namespace
}  // namespace kestro::host
