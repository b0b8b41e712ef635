/*
 * Chooses how idle time is read: a Wayland session, judged from the environment, gets a checker
 * that tries its backends in a fixed order, and any other session gets the X11 checker. The
 * Wayland checker owns one backend per way, in the order given. Its open() closes the current
 * backend and asks the backends in turn through chooseIdleBackend, keeping the first that opens.
 * watch() and read() then go to that backend, so they need an open() that succeeded.
 */
#include "app/platform/linux/idle_checker_chain.h"

#include <cstdlib>
#include <cstring>

#include "app/platform/idle.h"
#include "app/platform/linux/idle_checker_mutter.h"
#include "app/platform/linux/idle_checker_screensaver.h"
#include "app/platform/linux/idle_checker_wayland.h"
#include "app/platform/linux/idle_checker_x11.h"
#include "base/console.h"

namespace kestro::app::platform {

namespace {

// Either variable is enough: XDG_SESSION_TYPE equal to exactly "wayland", or a WAYLAND_DISPLAY
// that is set and not empty.
bool isWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (type != nullptr && std::strcmp(type, "wayland") == 0) ||
           (wayland != nullptr && *wayland != '\0');
}

}  // namespace

std::unique_ptr<system_idle::SystemIdleChecker> makeIdleChecker(base::Clock& clock) {
    if (isWaylandSession()) {
        return std::make_unique<SystemIdleCheckerWayland>(clock, QDBusConnection::sessionBus());
    }
    return std::make_unique<SystemIdleCheckerX11>(clock);
}

IdleBackendChoice chooseIdleBackend(
    const std::vector<std::string>& names,
    const std::function<std::optional<std::string>(std::size_t)>& open) {
    IdleBackendChoice choice;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto refusal = open(i);
        if (!refusal) {
            choice.chosen = i;
            choice.whyNone.clear();
            return choice;
        }
        // The first refusal gets no separator. For example, backends "A" and "B" refusing with "x"
        // and "y" give "A: x; B: y" before the prefix below.
        choice.whyNone += (i == 0 ? "" : "; ") + names[i] + ": " + *refusal;
    }
    // An empty list gets its own reason, so the message never ends in a bare colon.
    choice.whyNone = names.empty()
                         ? "a Wayland session, and no way to ask it"
                         : "a Wayland session, and none of its ways answers: " + choice.whyNone;
    return choice;
}

SystemIdleCheckerWayland::SystemIdleCheckerWayland(base::Clock& clock, QDBusConnection sessionBus,
                                                   const std::vector<WaylandIdleWay>& order)
    : SystemIdleChecker(clock) {
    // Each backend's readings and losses feed this checker's changed() and lost(). They capture
    // this, which is why the destructor clears the backends first.
    const IdleBackendEvents events{[this](Readings readings) { changed(readings); },
                                   [this](const std::string& why) { lost(why); }};
    for (const WaylandIdleWay way : order) {
        switch (way) {
            case WaylandIdleWay::gnomeIdleMonitor:
                _backends.push_back(std::make_unique<IdleMonitorMutter>(sessionBus, events));
                break;
            case WaylandIdleWay::idleNotify:
                _backends.push_back(std::make_unique<IdleNotifyWayland>(events));
                break;
            case WaylandIdleWay::screenSaver:
                _backends.push_back(std::make_unique<IdleScreenSaver>(sessionBus, events));
                break;
        }
    }
}

SystemIdleCheckerWayland::~SystemIdleCheckerWayland() {
    // Before the members that their events reach are gone.
    _backends.clear();
}

std::optional<std::string> SystemIdleCheckerWayland::open() {
    // Only one backend is open at a time, and each reopen starts again from the first of the
    // order.
    if (_chosen != nullptr) {
        _chosen->close();
        _chosen = nullptr;
    }
    std::vector<std::string> names;
    for (const auto& backend : _backends) {
        names.push_back(backend->name());
    }
    const IdleBackendChoice choice =
        chooseIdleBackend(names, [this](std::size_t i) { return _backends[i]->open(); });
    if (!choice.chosen) {
        return choice.whyNone;
    }
    _chosen = _backends[*choice.chosen].get();
    // A reopen that lands on the same backend prints nothing; only a switch, or the first choice,
    // reaches the console.
    if (_named != names[*choice.chosen]) {
        _named = names[*choice.chosen];
        base::consoleLine("Idle time from " + _named);
    }
    return std::nullopt;
}

// Dereferences _chosen without a check, so it is only valid after open() returned no reason.
bool SystemIdleCheckerWayland::watch(std::uint32_t thresholdMilliseconds) {
    return _chosen->watch(thresholdMilliseconds);
}

system_idle::SystemIdleChecker::Readings SystemIdleCheckerWayland::read() {
    return _chosen->read();
}

}  // namespace kestro::app::platform
