#pragma once

#include "engine/plugin_registrar.h"
#include "kestro/kestro_active_window_plugin_export.h"

// The active-window provider: describes the window in the foreground.
extern "C" KESTRO_ACTIVE_WINDOW_PLUGIN_API void kestro_active_window_plugin_register(
    kestro::engine::PluginRegistrar* registrar);
