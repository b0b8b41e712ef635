#include "app/json/parse_json.h"

#include <string>

namespace kestro::app::json {

namespace {

// Thrown from inside the parser's callback; it carries no text of its own.
struct TooDeep {};

}  // namespace

template <typename Json>
Json parseJson(std::string_view text) {
    // The callback sees how many containers are open when the next one starts.
    const auto limitDepth = [](int depth, typename Json::parse_event_t event, Json&) {
        if (depth >= kMaxDepth && (event == Json::parse_event_t::object_start ||
                                   event == Json::parse_event_t::array_start)) {
            throw TooDeep{};
        }
        return true;
    };
    try {
        return Json::parse(text, limitDepth);
    } catch (const TooDeep&) {
        throw JsonError("nested deeper than " + std::to_string(kMaxDepth) + " levels");
    } catch (const nlohmann::json::exception& e) {
        // Besides syntax errors, numbers too large for a double ("1e400") end up here.
        throw JsonError(e.what());
    }
}

template nlohmann::json parseJson<nlohmann::json>(std::string_view text);
template nlohmann::ordered_json parseJson<nlohmann::ordered_json>(std::string_view text);

}  // namespace kestro::app::json
