#pragma once

#include <memory>

#include "plugins/active_window/foreground_window.h"

namespace kestro::plugins {

// The window that an X11 window manager names active (EWMH), or, in a Wayland session,
// always why it cannot be told: Xwayland knows only the windows of X11 programs.
std::unique_ptr<ForegroundWindowReader> makeX11ForegroundWindowReader();

// XDG_SESSION_TYPE says wayland, or WAYLAND_DISPLAY names a compositor.
bool inWaylandSession();

}  // namespace kestro::plugins
