#pragma once

#include <string>
#include <string_view>

namespace kestro::app::active_window {

class EnumUtils {
public:
    // The name of an enumeration value from its text form: what follows the first "."
    // ("ActiveWindowProperty.title" gives "title"), or the whole text without one.
    static std::string getName(std::string_view textForm) {
        const auto dot = textForm.find('.');
        return std::string(dot == std::string_view::npos ? textForm : textForm.substr(dot + 1));
    }
};

}  // namespace kestro::app::active_window
