/*
 * Asks the URL-opener channel to open one address and turns its reply into a bool.
 */
#include "app/native/url_opener.h"

#include "channels/channel_names.h"

namespace kestro::app::native {

base::Future<bool> UrlOpener::open(std::string url) {
    channels::MethodCall call{std::string(channels::kOpenUrl), nlohmann::json::object()};
    call.arguments["url"] = std::move(url);
    const nlohmann::json opened =
        co_await _channels.invokeMethod(std::string(channels::kUrlOpener), std::move(call));
    // Any reply but true, such as null or "yes", counts as not opened.
    co_return opened.is_boolean() && opened.get<bool>();
}

}  // namespace kestro::app::native
