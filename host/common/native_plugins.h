#pragma once

#include "engine/plugin_registrar.h"

namespace kestro::host {

// Registers the native plugins with the engine's registry, in the order the application expects:
// the active-window provider, the alert dialog, the URL opener.
void RegisterNativePlugins(engine::PluginRegistry& registry);

}  // namespace kestro::host
