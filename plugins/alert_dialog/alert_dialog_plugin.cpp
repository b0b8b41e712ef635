#include "plugins/alert_dialog/alert_dialog_plugin.h"

extern "C" KESTRO_ALERT_DIALOG_PLUGIN_API void kestro_alert_dialog_plugin_register(
    kestro::engine::PluginRegistrar* registrar) {
    // Its channel handler comes with the feature that asks for it.
    (void)registrar;
}
