#include "app/platform/linux/idle_checker_x11.h"

#include "app/platform/idle.h"

// Xlib's macros (None, Status, Bool) stay in this file.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestro::app::platform {

namespace {

Display* display(void* handle) {
    return static_cast<Display*>(handle);
}

// Xlib's own handler ends the process when the server goes; this one marks the connection
// dead, and the checker closes it at its next look.
void markBroken(Display* /*display*/, void* checker) {
    *static_cast<bool*>(checker) = true;
}

// Before a connection's exit handler Xlib calls one handler for the whole process, and Qt
// sets one that ends it. Xlib's callbacks carry no state of ours, so the checkers'
// connections are known here; every other connection keeps the handler it had.
std::vector<Display*>& checkersDisplays() {
    static std::vector<Display*> displays;
    return displays;
}
XIOErrorHandler& handlerBefore() {
    static XIOErrorHandler handler = nullptr;
    return handler;
}
int onIoError(Display* broken) {
    const auto& own = checkersDisplays();
    if (std::find(own.begin(), own.end(), broken) != own.end()) {
        return 0;  // its exit handler comes next, and the checker says why
    }
    return handlerBefore() != nullptr ? handlerBefore()(broken) : 0;
}
void survive(Display* opened, bool* broken) {
    // Installed the first time, or again after somebody else took the place.
    const XIOErrorHandler before = XSetIOErrorHandler(onIoError);
    if (before != onIoError) {
        handlerBefore() = before;
    }
    checkersDisplays().push_back(opened);
    XSetIOErrorExitHandler(opened, markBroken, broken);
}
void forget(Display* closed) {
    auto& own = checkersDisplays();
    own.erase(std::remove(own.begin(), own.end(), closed), own.end());
}

}  // namespace

std::unique_ptr<system_idle::SystemIdleChecker> makeIdleChecker(base::Clock& clock) {
    return std::make_unique<SystemIdleCheckerX11>(clock);
}

SystemIdleCheckerX11::~SystemIdleCheckerX11() {
    close();
}

void SystemIdleCheckerX11::close() {
    if (_info != nullptr) {
        XFree(_info);
        _info = nullptr;
    }
    if (_display != nullptr) {
        // Also after the server has gone: Xlib then only frees what it holds.
        XCloseDisplay(display(_display));
        forget(display(_display));
        _display = nullptr;
    }
    _broken = false;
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
    close();
    _display = XOpenDisplay(nullptr);
    if (_display == nullptr) {
        return "no X display to ask; a Wayland session does not tell other programs";
    }
    survive(display(_display), &_broken);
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
    if (_broken) {
        lost("the X server went away");
        return {now, now};
    }
    return {now, now - static_cast<std::uint32_t>(info->idle)};
}

}  // namespace kestro::app::platform
