#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace kestro::app::active_window {

// How a filter matches a property's text: exactly, code unit by code unit, with case.
enum class ActiveWindowFilterType { contains, startsWith };

// The properties a filter can test, one per field of ActiveWindowInfo, in its order.
enum class ActiveWindowProperty {
    title,
    appName,
    path,
    bundleId,
    rawResult,
    userName,
    hostName,
    deviceId,
};

// "ActiveWindowFilterType.contains", "ActiveWindowProperty.title"; "…unknown" for a value
// outside the declared ones.
std::string toString(ActiveWindowFilterType type);
std::string toString(ActiveWindowProperty property);

// Which windows the observer leaves out: those whose `field` matches `value` in the way of
// `type`, when `hide` is set.
struct ActiveWindowFilter {
    bool hide;
    ActiveWindowProperty field;
    ActiveWindowFilterType type;
    std::string value;

    // {"hide", "field", "type", "value"} with the names of field and type.
    nlohmann::ordered_json toMap() const;
    std::string toJson() const;
    // "ActiveWindowFilter(field: title, type: contains, value: vinor_, hide: true)"
    std::string toString() const;

    bool operator==(const ActiveWindowFilter&) const = default;
    std::size_t hash() const;
};

}  // namespace kestro::app::active_window
