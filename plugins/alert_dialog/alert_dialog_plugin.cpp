#include "plugins/alert_dialog/alert_dialog_plugin.h"

KESTRO_PLUGIN_EXPORT void kestro_alert_dialog_plugin_register(
    kestro::engine::PluginRegistrar* registrar) {
    // Its channel handler comes with the feature that asks for it.
    (void)registrar;
}
