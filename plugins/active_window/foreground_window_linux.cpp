// Which desktop tells the foreground window, and how: X11's window manager, or, under
// Wayland, where only the compositor knows it, the compositor through what it offers.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "plugins/active_window/foreground_window.h"
#include "plugins/active_window/foreground_window_gnome.h"
#include "plugins/active_window/foreground_window_kwin.h"
#include "plugins/active_window/foreground_window_wlroots.h"
#include "plugins/active_window/foreground_window_x11.h"

namespace kestro::plugins {

namespace {

// XDG_CURRENT_DESKTOP is a list, such as "ubuntu:GNOME" or "KDE".
bool onDesktop(std::string_view desktop) {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    return desktops != nullptr &&
           std::string_view(desktops).find(desktop) != std::string_view::npos;
}

bool kwinOnSessionBus() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() &&
           bus.interface()->isServiceRegistered(QString::fromLatin1(kKWinService)).value();
}

}  // namespace

std::unique_ptr<ForegroundWindowReader> ForegroundWindowReader::forThisPlatform() {
    if (!inWaylandSession()) {
        return makeX11ForegroundWindowReader();
    }
    if (onDesktop("GNOME")) {
        return makeGnomeForegroundWindowReader();
    }
    if (onDesktop("KDE") && kwinOnSessionBus()) {
        return makeKWinForegroundWindowReader();
    }
    if (auto wlroots = makeWlrootsForegroundWindowReader()) {
        return wlroots;
    }
    // It says that a Wayland session does not tell.
    return makeX11ForegroundWindowReader();
}

}  // namespace kestro::plugins
