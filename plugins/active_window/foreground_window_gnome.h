#pragma once

#include <memory>

#include "kestro/kestro_active_window_plugin_export.h"
#include "plugins/active_window/foreground_window.h"

namespace kestro::plugins {

// The GNOME Shell extension of this project (packaging/gnome-shell-extension/), which says
// on the session bus which window has the focus.
inline constexpr const char* kGnomeExtensionUuid = "focus-reporter@kestro-time-tracker";

// The focused window under GNOME on Wayland, where only the compositor knows it: as the
// extension says it on gnome-shell's own session-bus connection.
KESTRO_ACTIVE_WINDOW_PLUGIN_API std::unique_ptr<ForegroundWindowReader>
makeGnomeForegroundWindowReader();

}  // namespace kestro::plugins
