#pragma once

#include <windows.h>

#include "app/away/session_watcher.h"

namespace kestro::app::platform {

// The power and session messages of a hidden window of its own, on the thread that starts
// it, whose message loop (the host's, or Qt's) dispatches them. A top-level window and not
// a message-only one: the system broadcasts WM_POWERBROADCAST to top-level windows alone.
class SessionWatcherWindows final : public away::SessionWatcher {
public:
    // Fixed, so that a test finds the window, by class, among another process's.
    static constexpr const wchar_t* kWindowClass = L"KestroSessionWatcher";
    static constexpr const wchar_t* kWindowTitle = L"Kestro Time Tracker session watcher";

    using SessionWatcher::SessionWatcher;
    ~SessionWatcherWindows() override;

    void start() override;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    // `window` is the watcher's, also while it is being made and _window is not yet set.
    LRESULT onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool _started = false;
    HWND _window = nullptr;
    HINSTANCE _module = nullptr;
    bool _notificationsRegistered = false;
};

}  // namespace kestro::app::platform
