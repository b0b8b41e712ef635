#pragma once

#include <optional>
#include <string>

namespace kestro::app::active_window {

// The description of the window in the foreground of the user's desktop.
struct ActiveWindowInfo {
    std::string title;  // "ERROR" when the provider gave none
    std::optional<std::string> appName;
    std::optional<std::string> path;
    std::optional<std::string> bundleId;
    std::optional<std::string> userName;
    std::optional<std::string> hostName;
    std::optional<std::string> deviceId;
};

}  // namespace kestro::app::active_window
