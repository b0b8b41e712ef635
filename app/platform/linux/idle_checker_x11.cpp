#include "app/platform/linux/idle_checker_x11.h"

// Qt before Xlib, whose macros would rename Qt's own members.
#include <QObject>
#include <QSocketNotifier>

// Xlib's macros (None, Status, Bool) stay in this file.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>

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

std::uint32_t millisecondsNow() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// An alarm on the counter that stays armed after it fires: a transition happens once per
// crossing, so it cannot fire again before the counter has gone back.
XSyncAlarm crossingAlarm(Display* display, XSyncCounter counter, XSyncTestType crossing,
                         std::uint32_t value) {
    XSyncAlarmAttributes attributes{};
    attributes.trigger.counter = counter;
    attributes.trigger.value_type = XSyncAbsolute;
    XSyncIntToValue(&attributes.trigger.wait_value, static_cast<int>(value));
    attributes.trigger.test_type = crossing;
    XSyncIntToValue(&attributes.delta, 0);
    attributes.events = True;
    return XSyncCreateAlarm(display,
                            XSyncCACounter | XSyncCAValueType | XSyncCAValue | XSyncCATestType |
                                XSyncCADelta | XSyncCAEvents,
                            &attributes);
}

}  // namespace

SystemIdleCheckerX11::SystemIdleCheckerX11(base::Clock& clock, X11IdleWay way)
    : SystemIdleChecker(clock), _way(way) {}

SystemIdleCheckerX11::~SystemIdleCheckerX11() {
    close();
}

void SystemIdleCheckerX11::close() {
    // Before the connection that it watches is closed.
    _events.reset();
    _idleCounter = 0;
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
    Display* server = display(_display);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (_way == X11IdleWay::eventsWhereOffered &&
        XSyncQueryExtension(server, &_syncEventBase, &errorBase) != 0 &&
        XSyncInitialize(server, &major, &minor) != 0) {
        int count = 0;
        XSyncSystemCounter* counters = XSyncListSystemCounters(server, &count);
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(counters[i].name, "IDLETIME") == 0) {
                _idleCounter = counters[i].counter;
            }
        }
        if (counters != nullptr) {
            XSyncFreeSystemCounterList(counters);
        }
    }
    // The poll's way, for a server without the counter.
    if (_idleCounter == 0) {
        if (XScreenSaverQueryExtension(server, &eventBase, &errorBase) == 0) {
            return "the X server has neither an IDLETIME counter (SYNC) nor MIT-SCREEN-SAVER";
        }
        _info = XScreenSaverAllocInfo();
        if (_info == nullptr) {
            return "no memory for the idle-time record";
        }
    }
    if (_broken) {
        return "the X server went away";
    }
    return std::nullopt;
}

bool SystemIdleCheckerX11::watch(std::uint32_t thresholdMilliseconds) {
    if (_idleCounter == 0) {
        return false;
    }
    Display* server = display(_display);
    // Idle once the counter passes the threshold, active again when input takes it back
    // under: the server wakes the checker at those two moments and at no other.
    crossingAlarm(server, _idleCounter, XSyncPositiveTransition, thresholdMilliseconds + 1);
    crossingAlarm(server, _idleCounter, XSyncNegativeTransition, thresholdMilliseconds);
    XFlush(server);
    _events = std::make_unique<QSocketNotifier>(ConnectionNumber(server), QSocketNotifier::Read);
    QObject::connect(_events.get(), &QSocketNotifier::activated, [this] { takeEvents(); });
    changed(idleCounterNow());
    if (!_broken && XEventsQueued(server, QueuedAlready) > 0) {
        takeEvents();  // an alarm that came with the counter's reply
    }
    return true;
}

void SystemIdleCheckerX11::takeEvents() {
    Display* server = display(_display);
    // Replies read meanwhile may have brought events along, which the socket no longer
    // announces: the queue is emptied before the checker waits again.
    do {
        bool alarmed = false;
        while (!_broken && XPending(server) > 0) {
            XEvent event;
            XNextEvent(server, &event);
            alarmed = alarmed || event.type == _syncEventBase + XSyncAlarmNotify;
        }
        if (!_broken && alarmed) {
            changed(idleCounterNow());
        }
        if (_broken) {
            goneAway();
            return;
        }
    } while (XEventsQueued(server, QueuedAlready) > 0);
}

system_idle::SystemIdleChecker::Readings SystemIdleCheckerX11::idleCounterNow() {
    const std::uint32_t now = millisecondsNow();
    XSyncValue value;
    if (XSyncQueryCounter(display(_display), _idleCounter, &value) == 0 || _broken) {
        if (_broken) {
            goneAway();  // so that these readings are not looked at
        }
        return {now, now};
    }
    // Milliseconds; the shared decision takes them modulo 2^32, as every platform's.
    return {now, now - XSyncValueLow32(value)};
}

void SystemIdleCheckerX11::goneAway() {
    if (_events) {
        _events->setEnabled(false);  // the socket of a closed connection is always readable
    }
    lost("the X server went away");
}

system_idle::SystemIdleChecker::Readings SystemIdleCheckerX11::read() {
    // The X server counts the idle time itself; against one monotonic clock it gives the
    // same two readings as elsewhere, so the shared decision applies unchanged.
    const std::uint32_t now = millisecondsNow();
    auto* info = static_cast<XScreenSaverInfo*>(_info);
    XScreenSaverQueryInfo(display(_display), DefaultRootWindow(display(_display)), info);
    if (_broken) {
        goneAway();
        return {now, now};
    }
    return {now, now - static_cast<std::uint32_t>(info->idle)};
}

}  // namespace kestro::app::platform
