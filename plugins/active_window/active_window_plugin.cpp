#include "plugins/active_window/active_window_plugin.h"

#include <memory>

#include "channels/channel_names.h"
#include "plugins/active_window/foreground_window.h"

extern "C" KESTRO_ACTIVE_WINDOW_PLUGIN_API void kestro_active_window_plugin_register(
    kestro::engine::PluginRegistrar* registrar) {
    std::shared_ptr<kestro::plugins::ForegroundWindowReader> reader =
        kestro::plugins::ForegroundWindowReader::forThisPlatform();
    registrar->channels().setHandler(
        std::string(kestro::channels::kActiveWindow),
        [reader](const kestro::channels::MethodCall& call,
                 const kestro::channels::MethodResult& result) {
            if (call.method != kestro::channels::kGetActiveWindowInfo) {
                result.error("unknown_method",
                             "The active-window provider has no method " + call.method);
                return;
            }
            const auto window = reader->read();
            if (const auto* cannotTell = std::get_if<kestro::plugins::CannotTell>(&window)) {
                result.error(std::string(cannotTell->gnomeExtensionOff
                                             ? kestro::channels::kGnomeExtensionOff
                                             : kestro::channels::kWindowUnavailable),
                             cannotTell->reason);
                return;
            }
            const auto& found = std::get<kestro::plugins::ForegroundWindow>(window);
            nlohmann::json reply = nlohmann::json::object();
            const auto put = [&reply](const char* name, const std::optional<std::string>& text) {
                reply[name] = text ? nlohmann::json(*text) : nlohmann::json(nullptr);
            };
            put("title", found.title);
            put("name", found.name);
            put("exe", found.exe);
            result.success(std::move(reply));
        });
}
