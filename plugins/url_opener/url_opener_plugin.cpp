#include "plugins/url_opener/url_opener_plugin.h"

#include <QDesktopServices>
#include <QUrl>

#include "channels/channel_names.h"

extern "C" KESTRO_URL_OPENER_PLUGIN_API void kestro_url_opener_plugin_register(
    kestro::engine::PluginRegistrar* registrar) {
    registrar->channels().setHandler(
        std::string(kestro::channels::kUrlOpener),
        [](const kestro::channels::MethodCall& call, const kestro::channels::MethodResult& result) {
            if (call.method != kestro::channels::kOpenUrl) {
                result.error("unknown_method", "The URL opener has no method " + call.method);
                return;
            }
            const nlohmann::json& arguments = call.arguments;
            if (!arguments.is_object() || !arguments.contains("url") ||
                !arguments["url"].is_string()) {
                result.error("bad_arguments", "Opening a URL needs its address as text");
                return;
            }
            const QUrl url = QUrl::fromEncoded(
                QByteArray::fromStdString(arguments["url"].get<std::string>()), QUrl::StrictMode);
            // Only web pages: an address from a server must not start a program or open a file.
            const bool web = url.isValid() && (url.scheme() == QStringLiteral("https") ||
                                               url.scheme() == QStringLiteral("http"));
            result.success(web && QDesktopServices::openUrl(url));
        });
}
