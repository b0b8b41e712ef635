#pragma once

#include "engine/engine.h"

namespace kestro::host {

// Registers the native plugins with the engine, in the order the application expects:
// the active-window provider, the alert dialog, the URL opener.
void RegisterNativePlugins(engine::Engine& engine);

}  // namespace kestro::host
