#include "plugins/active_window/active_window_plugin.h"

extern "C" KESTRO_ACTIVE_WINDOW_PLUGIN_API void kestro_active_window_plugin_register(
    kestro::engine::PluginRegistrar* registrar) {
    // Its channel handler comes with the feature that asks for it.
    (void)registrar;
}
