#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "host/common/window_start.h"

namespace kestro::host {

// The host's top-level window: a native window scaled for the DPI of the monitor it opens
// on, with the user's light or dark title bar, one child content filling its client area
// and holding the focus, and every message routed to HandleMessage. It never holds up the
// end of the user's session, and when the session ends it goes as if closed.
class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the native window hidden, then its content; true when both exist. `rect` is
    // in units of 96 DPI.
    bool OpenWindow(const std::wstring& title, const WindowRect& rect);
    bool Reveal();
    void Teardown();
    void EmbedChild(HWND child);
    RECT ClientArea() const;
    void SetQuitWhenClosed(bool value) { quitWhenClosed = value; }
    HWND GetHandle() const { return windowHandle; }

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);
    // Gives the title bar the user's app theme; leaves it as it is when that cannot be read.
    void ApplySystemTheme(HWND window);
    // The title bar's dark mode for the user's app theme: TRUE for dark, FALSE for light,
    // none when the setting cannot be read.
    static std::optional<BOOL> SystemDarkMode();
    static const wchar_t* ClassName();
    // Window objects alive in the process, and whether the class is registered now.
    static int LiveWindowCount();
    static bool ClassRegistered();

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool CreateContent() { return true; }
    virtual void ReleaseContent() {}
    // The desktop window manager's dark mode of the title bar (TRUE for dark).
    virtual void SetTitleBarDarkMode(HWND window, BOOL dark);

private:
    bool quitWhenClosed = false;
    HWND windowHandle = nullptr;
    HWND childContent = nullptr;
};

}  // namespace kestro::host
