#include "app/platform/windows/session_watcher_windows.h"

// After windows.h, which it needs.
#include <wtsapi32.h>

#include <QString>
#include <QtGlobal>
#include <string>

#include "app/platform/session.h"
#include "base/console.h"

namespace kestro::app::platform {

std::unique_ptr<away::SessionWatcher> makeSessionWatcher(base::Clock& clock) {
    return std::make_unique<SessionWatcherWindows>(clock);
}

namespace {

constexpr const char* kWhatIsLeft = "only the clocks and the idle time tell time away";

std::string systemError(DWORD code) {
    return qt_error_string(static_cast<int>(code)).toStdString();
}

}  // namespace

void SessionWatcherWindows::start() {
    if (_started) {
        return;
    }
    _started = true;
    // The module whose code the window procedure is: the application library, which a
    // class registered in the program's name would outlive.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&SessionWatcherWindows::windowProcedure), &_module)) {
        _module = GetModuleHandleW(nullptr);
    }
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &SessionWatcherWindows::windowProcedure;
    windowClass.hInstance = _module;
    windowClass.lpszClassName = kWindowClass;
    // Another watcher of this process that still lives has registered it already.
    if (RegisterClassExW(&windowClass) == 0) {
        const DWORD error = GetLastError();
        if (error != ERROR_CLASS_ALREADY_EXISTS) {
            base::consoleLine(
                "Sleep and session locks cannot be seen here (RegisterClassExW failed: " +
                systemError(error) + "); " + kWhatIsLeft);
            return;
        }
    }
    // Never shown, never in the taskbar, never the foreground window.
    _window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kWindowClass, kWindowTitle,
                              WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, _module, this);
    if (_window == nullptr) {
        const DWORD error = GetLastError();
        base::consoleLine("Sleep and session locks cannot be seen here (CreateWindowExW failed: " +
                          systemError(error) + "); " + kWhatIsLeft);
        return;
    }
    // The power messages come without it; the session's changes only with it.
    _notificationsRegistered =
        WTSRegisterSessionNotification(_window, NOTIFY_FOR_THIS_SESSION) != FALSE;
    if (!_notificationsRegistered) {
        const DWORD error = GetLastError();
        base::consoleLine(
            "Session locks cannot be seen here (WTSRegisterSessionNotification failed: " +
            systemError(error) + "); " + kWhatIsLeft);
    }
}

SessionWatcherWindows::~SessionWatcherWindows() {
    if (_window == nullptr) {
        return;
    }
    if (_notificationsRegistered) {
        WTSUnRegisterSessionNotification(_window);
    }
    DestroyWindow(_window);
    // Refused while another watcher's window of the class lives; the last one takes it.
    UnregisterClassW(kWindowClass, _module);
}

LRESULT CALLBACK SessionWatcherWindows::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                        LPARAM lParam) {
    // The first message that names the watcher; the ones before it have nothing to tell.
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* watcher =
        reinterpret_cast<SessionWatcherWindows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (watcher == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return watcher->onMessage(window, message, wParam, lParam);
}

LRESULT SessionWatcherWindows::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POWERBROADCAST) {
        switch (wParam) {
            case PBT_APMSUSPEND:
                publish(away::SessionEvent::Sleep);
                return TRUE;
            // Every wake brings the first; one the user makes, by his input, the second too.
            case PBT_APMRESUMEAUTOMATIC:
            case PBT_APMRESUMESUSPEND:
                publish(away::SessionEvent::Wake);
                return TRUE;
            default:
                break;
        }
    } else if (message == WM_WTSSESSION_CHANGE) {
        switch (wParam) {
            case WTS_SESSION_LOCK:
                publish(away::SessionEvent::Lock);
                return 0;
            case WTS_SESSION_UNLOCK:
                publish(away::SessionEvent::Unlock);
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kestro::app::platform
