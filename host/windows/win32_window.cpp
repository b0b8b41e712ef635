#include "host/windows/win32_window.h"

#include <dwmapi.h>

#include "engine/windows/monitor_dpi.h"

namespace kestro::host {

namespace {

constexpr const wchar_t* kWindowClassName = L"KESTRO_TIME_TRACKER_WINDOW";
constexpr int kIconResource = 101;
constexpr DWORD kUseImmersiveDarkMode = 20;

// Shared by every window object of the process, which all run on the start thread.
int liveWindowCount = 0;

struct WindowClassRegistrar {
    bool windowClassRegistered = false;
};

WindowClassRegistrar& windowClass() {
    static auto* registrar = new WindowClassRegistrar;  // lives as long as the process
    return *registrar;
}

void RegisterWindowClass() {
    WNDCLASSW windowClassRecord{};
    windowClassRecord.style = CS_HREDRAW | CS_VREDRAW;
    windowClassRecord.lpfnWndProc = Win32Window::WindowProcedure;
    windowClassRecord.hInstance = GetModuleHandleW(nullptr);
    windowClassRecord.hIcon =
        LoadIconW(windowClassRecord.hInstance, MAKEINTRESOURCEW(kIconResource));
    windowClassRecord.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClassRecord.lpszClassName = kWindowClassName;
    RegisterClassW(&windowClassRecord);
}

// Windows 10 scales the title bar and borders for DPI only when asked, per window.
void EnableFrameScaling(HWND window) {
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (user32 == nullptr) {
        return;
    }
    using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
    const auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable != nullptr) {
        enable(window);
    }
    FreeLibrary(user32);
}

void FillWithChild(HWND parent, HWND child) {
    RECT area{};
    GetClientRect(parent, &area);
    MoveWindow(child, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

}  // namespace

Win32Window::Win32Window() {
    ++liveWindowCount;
}

Win32Window::~Win32Window() {
    --liveWindowCount;
    Teardown();
}

int Win32Window::LiveWindowCount() {
    return liveWindowCount;
}

bool Win32Window::ClassRegistered() {
    return windowClass().windowClassRegistered;
}

bool Win32Window::OpenWindow(const std::wstring& title, const WindowRect& rect) {
    Teardown();
    if (!windowClass().windowClassRegistered) {
        RegisterWindowClass();
        windowClass().windowClassRegistered = true;
    }
    const POINT origin{rect.x, rect.y};
    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    const WindowRect scaled = ScaleForDpi(rect, engine::MonitorDpi(monitor));
    // The window procedure stores the handle while the window is being created.
    if (CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled.x, scaled.y,
                        scaled.width, scaled.height, nullptr, nullptr, GetModuleHandleW(nullptr),
                        this) == nullptr) {
        return false;
    }
    ApplySystemTheme(windowHandle);
    return CreateContent();
}

bool Win32Window::Reveal() {
    return ShowWindow(windowHandle, SW_SHOWNORMAL) != 0;
}

void Win32Window::Teardown() {
    ReleaseContent();
    // Its window went with the content; a handle of it would later name another window.
    childContent = nullptr;
    if (windowHandle != nullptr) {
        DestroyWindow(windowHandle);
        windowHandle = nullptr;
    }
    if (liveWindowCount == 0) {
        UnregisterClassW(kWindowClassName, nullptr);
        windowClass().windowClassRegistered = false;
    }
}

void Win32Window::EmbedChild(HWND child) {
    childContent = child;
    SetParent(child, windowHandle);
    FillWithChild(windowHandle, child);
    SetFocus(childContent);
}

RECT Win32Window::ClientArea() const {
    RECT area{};
    GetClientRect(windowHandle, &area);
    return area;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* object = static_cast<Win32Window*>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        EnableFrameScaling(window);
        object->windowHandle = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto* object = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return object->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            windowHandle = nullptr;
            Teardown();
            if (quitWhenClosed) {
                PostQuitMessage(0);
            }
            return 0;
        case WM_QUERYENDSESSION:
            // Nothing here is worth holding up the user's logout or shutdown for.
            return TRUE;
        case WM_ENDSESSION:
            // Windows may end the process at any moment once this returns, without another
            // message: the content goes now, as when the window closes, so that what it
            // must keep (the running interval) is on disk by then. Nothing ends when the
            // logout was cancelled.
            if (wparam != FALSE) {
                DestroyWindow(window);
            }
            return 0;
        case WM_SIZE:
            if (childContent != nullptr) {
                FillWithChild(windowHandle, childContent);
            }
            return 0;
        case WM_ACTIVATE:
            if (childContent != nullptr) {
                SetFocus(childContent);
            }
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ApplySystemTheme(window);
            return 0;
        default:
            // The window's own handle: after WM_DESTROY the stored one is gone, and the
            // messages of the destruction that follow still need default processing.
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

std::optional<BOOL> Win32Window::SystemDarkMode() {
    DWORD light = 0;
    DWORD size = sizeof(light);
    if (RegGetValueW(
            HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return light == 0 ? TRUE : FALSE;
}

void Win32Window::ApplySystemTheme(HWND window) {
    if (const std::optional<BOOL> dark = SystemDarkMode()) {
        SetTitleBarDarkMode(window, *dark);
    }
}

void Win32Window::SetTitleBarDarkMode(HWND window, BOOL dark) {
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

const wchar_t* Win32Window::ClassName() {
    return kWindowClassName;
}

}  // namespace kestro::host
