#include "app/active_window/active_window_info.h"

#include <functional>

namespace kestro::app::active_window {

namespace {

// What an absent field adds to a hash: any fixed value would do.
constexpr std::size_t kAbsentHash = 0x5bd1e995;

nlohmann::ordered_json orNull(const std::optional<std::string>& field) {
    return field ? nlohmann::ordered_json(*field) : nlohmann::ordered_json(nullptr);
}

std::string orNullText(const std::optional<std::string>& field) {
    return field.value_or("null");
}

std::size_t hashOf(const std::optional<std::string>& field) {
    return field ? std::hash<std::string>{}(*field) : kAbsentHash;
}

}  // namespace

nlohmann::ordered_json ActiveWindowInfo::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["title"] = title;
    map["appName"] = orNull(appName);
    map["path"] = orNull(path);
    map["bundleId"] = orNull(bundleId);
    map["rawResult"] = rawResult ? nlohmann::ordered_json(*rawResult) : nullptr;
    map["userName"] = orNull(userName);
    map["hostName"] = orNull(hostName);
    map["deviceId"] = orNull(deviceId);
    return map;
}

std::string ActiveWindowInfo::toJson() const {
    return toMap().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ActiveWindowInfo::toString() const {
    return "WindowInfo(title: " + title + ", appName: " + orNullText(appName) +
           ", path: " + orNullText(path) + ", bundleId: " + orNullText(bundleId) +
           ", userName: " + orNullText(userName) + ", hostName: " + orNullText(hostName) +
           ", deviceId: " + orNullText(deviceId) + ")";
}

bool ActiveWindowInfo::operator==(const ActiveWindowInfo& other) const {
    return title == other.title && appName == other.appName && path == other.path &&
           bundleId == other.bundleId && userName == other.userName && hostName == other.hostName &&
           deviceId == other.deviceId;
}

std::size_t ActiveWindowInfo::hash() const {
    return std::hash<std::string>{}(title) ^ hashOf(appName) ^ hashOf(path) ^ hashOf(bundleId) ^
           hashOf(userName) ^ hashOf(hostName) ^ hashOf(deviceId);
}

}  // namespace kestro::app::active_window
