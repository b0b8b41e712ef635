#pragma once

#include "engine/plugin_registrar.h"
#include "plugins/export.h"

// The native alert dialog: a modal message with one button.
KESTRO_PLUGIN_EXPORT void kestro_alert_dialog_plugin_register(
    kestro::engine::PluginRegistrar* registrar);
