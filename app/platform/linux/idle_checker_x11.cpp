#include "app/platform/linux/idle_checker_x11.h"

#include "app/platform/idle.h"

// Xlib's macros (None, Status, Bool) stay in this file.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kestro::app::platform {

namespace {

Display* display(void* handle) {
    return static_cast<Display*>(handle);
}

}  // namespace

std::unique_ptr<system_idle::SystemIdleChecker> makeIdleChecker(base::Clock& clock) {
    return std::make_unique<SystemIdleCheckerX11>(clock);
}

SystemIdleCheckerX11::~SystemIdleCheckerX11() {
    if (_info != nullptr) {
        XFree(_info);
    }
    if (_display != nullptr) {
        XCloseDisplay(display(_display));
    }
}

std::optional<std::string> SystemIdleCheckerX11::open() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((type != nullptr && std::strcmp(type, "wayland") == 0) ||
        (wayland != nullptr && *wayland != '\0')) {
        // Xwayland's idle time moves only on input to X11 windows: it would call a user
        // who types into any other window idle.
        return "a Wayland session, whose Xwayland sees only the input to X11 windows";
    }
    _display = XOpenDisplay(nullptr);
    if (_display == nullptr) {
        return "no X display to ask; a Wayland session does not tell other programs";
    }
    int eventBase = 0;
    int errorBase = 0;
    if (XScreenSaverQueryExtension(display(_display), &eventBase, &errorBase) == 0) {
        return "the X server has no MIT-SCREEN-SAVER extension";
    }
    _info = XScreenSaverAllocInfo();
    if (_info == nullptr) {
        return "no memory for the idle-time record";
    }
    return std::nullopt;
}

system_idle::SystemIdleChecker::Readings SystemIdleCheckerX11::read() {
    // The X server counts the idle time itself; against one monotonic clock it gives the
    // same two readings as elsewhere, so the shared decision applies unchanged.
    const auto now =
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    auto* info = static_cast<XScreenSaverInfo*>(_info);
    XScreenSaverQueryInfo(display(_display), DefaultRootWindow(display(_display)), info);
    return {now, now - static_cast<std::uint32_t>(info->idle)};
}

}  // namespace kestro::app::platform
