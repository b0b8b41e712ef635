#include "app/active_window/active_window_filter_generator.h"

#include "app/active_window/active_window_error.h"

namespace kestro::app::active_window {

namespace {

using FieldReader = std::optional<std::string> (*)(const ActiveWindowInfo&);

// The field the predicate reads, chosen when it is built.
FieldReader readerOf(ActiveWindowProperty property) {
    switch (property) {
        case ActiveWindowProperty::title:
            return [](const ActiveWindowInfo& info) -> std::optional<std::string> {
                return info.title;
            };
        case ActiveWindowProperty::appName:
            return [](const ActiveWindowInfo& info) { return info.appName; };
        case ActiveWindowProperty::path:
            return [](const ActiveWindowInfo& info) { return info.path; };
        case ActiveWindowProperty::bundleId:
            return [](const ActiveWindowInfo& info) { return info.bundleId; };
        case ActiveWindowProperty::userName:
            return [](const ActiveWindowInfo& info) { return info.userName; };
        case ActiveWindowProperty::hostName:
            return [](const ActiveWindowInfo& info) { return info.hostName; };
        case ActiveWindowProperty::deviceId:
            return [](const ActiveWindowInfo& info) { return info.deviceId; };
        case ActiveWindowProperty::rawResult:
            break;
    }
    throw ActiveWindowError::unknownField();
}

WindowPredicate predicate(const ActiveWindowFilter& filter,
                          bool (*matches)(const std::string& text, const std::string& value)) {
    const FieldReader read = readerOf(filter.field);
    return [filter, read, matches](const std::optional<ActiveWindowInfo>& info) {
        if (!info) {
            return false;
        }
        const std::optional<std::string> text = read(*info);
        if (!text) {
            return false;
        }
        return matches(*text, filter.value) != filter.hide;
    };
}

}  // namespace

WindowPredicate ActiveWindowFilterGenerator::generate(const ActiveWindowFilter& filter) const {
    return filter.type == ActiveWindowFilterType::startsWith ? _startsWith(filter)
                                                             : _contains(filter);
}

WindowPredicate ActiveWindowFilterGenerator::_contains(const ActiveWindowFilter& filter) {
    return predicate(filter, [](const std::string& text, const std::string& value) {
        return text.find(value) != std::string::npos;
    });
}

WindowPredicate ActiveWindowFilterGenerator::_startsWith(const ActiveWindowFilter& filter) {
    return predicate(filter, [](const std::string& text, const std::string& value) {
        return text.starts_with(value);
    });
}

}  // namespace kestro::app::active_window
