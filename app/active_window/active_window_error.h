#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"

namespace kestro::app::active_window {

// The error of the window filters, thrown, never returned. The only one raised is number
// 1, "Could not determine filter field.".
class ActiveWindowError : public base::Error {
public:
    ActiveWindowError(int number, std::string message);

    static ActiveWindowError unknownField() {
        return ActiveWindowError(1, "Could not determine filter field.");
    }

    int number() const { return _number; }
    const std::string& message() const { return _message; }

    nlohmann::ordered_json toMap() const;
    std::string toJson() const;
    // "ActiveWindowError(number: 1, message: …)"
    std::string toString() const;

    bool operator==(const ActiveWindowError& other) const {
        return _number == other._number && _message == other._message;
    }
    std::size_t hash() const;

private:
    int _number;
    std::string _message;
};

}  // namespace kestro::app::active_window
