#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kestro::app::active_window {

// The description of the window in the foreground of the user's desktop.
struct ActiveWindowInfo {
    std::string title;  // "ERROR" when the provider gave none
    std::optional<std::string> appName;
    std::optional<std::string> path;
    std::optional<std::string> bundleId;  // the executable, as the provider names it
    std::optional<nlohmann::json> rawResult;
    std::optional<std::string> userName;
    std::optional<std::string> hostName;
    std::optional<std::string> deviceId;

    // {"title", "appName", "path", "bundleId", "rawResult", "userName", "hostName",
    // "deviceId"} in this order, an absent field as null.
    nlohmann::ordered_json toMap() const;
    std::string toJson() const;
    // "WindowInfo(title: …, appName: …, …)": rawResult left out, absent fields as "null".
    std::string toString() const;

    // rawResult takes no part in either.
    bool operator==(const ActiveWindowInfo& other) const;
    std::size_t hash() const;
};

}  // namespace kestro::app::active_window

template <>
struct std::hash<kestro::app::active_window::ActiveWindowInfo> {
    std::size_t operator()(const kestro::app::active_window::ActiveWindowInfo& info) const {
        return info.hash();
    }
};
