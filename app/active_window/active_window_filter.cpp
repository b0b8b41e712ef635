#include "app/active_window/active_window_filter.h"

#include <functional>

#include "app/active_window/enum_utils.h"

namespace kestro::app::active_window {

std::string toString(ActiveWindowFilterType type) {
    switch (type) {
        case ActiveWindowFilterType::contains:
            return "ActiveWindowFilterType.contains";
        case ActiveWindowFilterType::startsWith:
            return "ActiveWindowFilterType.startsWith";
    }
    return "ActiveWindowFilterType.unknown";
}

std::string toString(ActiveWindowProperty property) {
    switch (property) {
        case ActiveWindowProperty::title:
            return "ActiveWindowProperty.title";
        case ActiveWindowProperty::appName:
            return "ActiveWindowProperty.appName";
        case ActiveWindowProperty::path:
            return "ActiveWindowProperty.path";
        case ActiveWindowProperty::bundleId:
            return "ActiveWindowProperty.bundleId";
        case ActiveWindowProperty::rawResult:
            return "ActiveWindowProperty.rawResult";
        case ActiveWindowProperty::userName:
            return "ActiveWindowProperty.userName";
        case ActiveWindowProperty::hostName:
            return "ActiveWindowProperty.hostName";
        case ActiveWindowProperty::deviceId:
            return "ActiveWindowProperty.deviceId";
    }
    return "ActiveWindowProperty.unknown";
}

nlohmann::ordered_json ActiveWindowFilter::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["hide"] = hide;
    map["field"] = EnumUtils::getName(active_window::toString(field));
    map["type"] = EnumUtils::getName(active_window::toString(type));
    map["value"] = value;
    return map;
}

std::string ActiveWindowFilter::toJson() const {
    return toMap().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ActiveWindowFilter::toString() const {
    return "ActiveWindowFilter(field: " + EnumUtils::getName(active_window::toString(field)) +
           ", type: " + EnumUtils::getName(active_window::toString(type)) + ", value: " + value +
           ", hide: " + (hide ? "true" : "false") + ")";
}

std::size_t ActiveWindowFilter::hash() const {
    return std::hash<bool>{}(hide) ^ std::hash<int>{}(static_cast<int>(field)) ^
           std::hash<int>{}(static_cast<int>(type)) ^ std::hash<std::string>{}(value);
}

}  // namespace kestro::app::active_window
