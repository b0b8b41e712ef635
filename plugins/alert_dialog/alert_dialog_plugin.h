#pragma once

#include "engine/plugin_registrar.h"
#include "kestro/kestro_alert_dialog_plugin_export.h"

// The native alert dialog: a modal message with one button, or a question with a few.
extern "C" KESTRO_ALERT_DIALOG_PLUGIN_API void kestro_alert_dialog_plugin_register(
    kestro::engine::PluginRegistrar* registrar);
