#include "plugins/url_opener/url_opener_plugin.h"

extern "C" KESTRO_URL_OPENER_PLUGIN_API void kestro_url_opener_plugin_register(
    kestro::engine::PluginRegistrar* registrar) {
    // Its channel handler comes with the feature that asks for it.
    (void)registrar;
}
