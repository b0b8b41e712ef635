/*
 * Each native plugin is looked up in the engine's registry by its registrar name and handed the
 * registrar that comes back. A plugin whose registrar cannot be had is skipped, and the rest are
 * still tried.
 */
#include "host/common/native_plugins.h"

#include "plugins/active_window/active_window_plugin.h"
#include "plugins/alert_dialog/alert_dialog_plugin.h"
#include "plugins/url_opener/url_opener_plugin.h"

namespace kestro::host {

void RegisterNativePlugins(engine::PluginRegistry& registry) {
    // Pairs the name the registry knows a plugin by with that plugin's C registration function.
    struct Plugin {
        const char* registrarName;
        void (*registerWith)(engine::PluginRegistrar*);
    };
    static constexpr Plugin kPlugins[] = {
        {"ActiveWindowProviderPlugin", kestro_active_window_plugin_register},
        {"AlertDialogPlugin", kestro_alert_dialog_plugin_register},
        {"UrlOpenerPlugin", kestro_url_opener_plugin_register},
    };
    for (const Plugin& plugin : kPlugins) {
        // A registry without a running engine has said so and gives none.
        if (engine::PluginRegistrar* registrar =
                registry.registrarForPlugin(plugin.registrarName)) {
            plugin.registerWith(registrar);
        }
    }
}

}  // namespace kestro::host
