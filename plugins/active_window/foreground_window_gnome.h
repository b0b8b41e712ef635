#pragma once

#include <memory>

#include "kestro/kestro_active_window_plugin_export.h"
#include "plugins/active_window/foreground_window.h"

namespace kestro::plugins {

// The focused window under GNOME on Wayland, where only the compositor knows it: as the
// project's GNOME Shell extension (packaging/gnome-shell-extension/, its uuid
// channels::kGnomeExtensionUuid) says it on gnome-shell's own session-bus connection. Where
// the extension is not there to answer, the reading says so (CannotTell::gnomeExtensionOff).
KESTRO_ACTIVE_WINDOW_PLUGIN_API std::unique_ptr<ForegroundWindowReader>
makeGnomeForegroundWindowReader();

}  // namespace kestro::plugins
