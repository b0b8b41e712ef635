#include "plugins/url_opener/url_opener_plugin.h"

KESTRO_PLUGIN_EXPORT void kestro_url_opener_plugin_register(
    kestro::engine::PluginRegistrar* registrar) {
    // Its channel handler comes with the feature that asks for it.
    (void)registrar;
}
