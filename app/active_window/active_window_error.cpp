#include "app/active_window/active_window_error.h"

#include <functional>

namespace kestro::app::active_window {

ActiveWindowError::ActiveWindowError(int number, std::string message)
    : base::Error("ActiveWindowError(number: " + std::to_string(number) + ", message: " + message +
                  ")"),
      _number(number),
      _message(std::move(message)) {}

nlohmann::ordered_json ActiveWindowError::toMap() const {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["number"] = _number;
    map["message"] = _message;
    return map;
}

std::string ActiveWindowError::toJson() const {
    return toMap().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ActiveWindowError::toString() const {
    return what();
}

std::size_t ActiveWindowError::hash() const {
    return std::hash<int>{}(_number) ^ std::hash<std::string>{}(_message);
}

}  // namespace kestro::app::active_window
