#pragma once

#include "engine/plugin_registrar.h"
#include "plugins/export.h"

// The active-window provider: describes the window in the foreground.
KESTRO_PLUGIN_EXPORT void kestro_active_window_plugin_register(
    kestro::engine::PluginRegistrar* registrar);
