#pragma once

#include <memory>

#include "kestro/kestro_active_window_plugin_export.h"
#include "plugins/active_window/foreground_window.h"

namespace kestro::plugins {

// The activated window of a wlroots compositor (sway, Hyprland), from the list of toplevels
// it gives other programs (zwlr_foreign_toplevel_manager_v1) on a Wayland connection of the
// reader's own, followed in the Qt event loop. Nothing when the compositor of
// WAYLAND_DISPLAY does not answer or does not offer the list.
KESTRO_ACTIVE_WINDOW_PLUGIN_API std::unique_ptr<ForegroundWindowReader>
makeWlrootsForegroundWindowReader();

}  // namespace kestro::plugins
