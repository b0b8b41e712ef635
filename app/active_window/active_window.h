#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/active_window/active_window_info.h"
#include "base/future.h"
#include "channels/channel_registry.h"

namespace kestro::app::active_window {

// The active-window provider's reply: entries "exe", "name" and "title", each a text or
// absent.
struct WindowsResult {
    std::optional<std::string> exe;
    std::optional<std::string> name;
    std::optional<std::string> title;

    // Throws base::Error for anything but an object whose three entries are texts, null
    // or missing; other entries are ignored.
    static WindowsResult fromMap(const nlohmann::json& map);
    static WindowsResult fromJson(std::string_view text);
    nlohmann::ordered_json toMap() const;
    std::string toJson() const;
    // "_WindowsResult(exe: …, name: …, title: …)", absent values as "null".
    std::string toString() const;

    bool operator==(const WindowsResult&) const = default;
    std::size_t hash() const;
};

// Asks the native active-window provider, over the request channels, which window is in
// the foreground. One per process: the user name and the host name it adds are read from
// the system once, at their first use.
class ActiveWindow {
public:
    explicit ActiveWindow(channels::ChannelRegistry& channels) : _channels(channels) {}

    // Nothing when the window has an empty title. Fails when the provider fails or its
    // reply is not accepted.
    base::Future<std::optional<ActiveWindowInfo>> getActiveWindowInfo();

    // The description of a reply: "title" ("ERROR" when absent), "name" as appName, "exe"
    // as bundleId, and the user name from the environment variable USERNAME.
    ActiveWindowInfo fromWindows(const nlohmann::json& reply);

private:
    const std::optional<std::string>& userName();
    const std::string& hostName();

    channels::ChannelRegistry& _channels;
    std::optional<std::optional<std::string>> _userName;
    std::optional<std::string> _hostName;
};

}  // namespace kestro::app::active_window
