#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/error.h"

namespace kestro::app::json {

// Copying, comparing or printing a document recurses once per level: a document from
// outside nested a hundred thousand levels deep would overflow the stack long after it
// was read. Nothing the tracker reads comes near this depth.
inline constexpr int kMaxDepth = 128;

// Text that is not JSON, a number out of range, or nesting deeper than kMaxDepth. The
// text says what is wrong; the caller says where the text came from.
class JsonError : public base::Error {
public:
    using base::Error::Error;
};

// Parses text from outside the program (a reply, a file). Throws JsonError and nothing
// else for anything that is not a document we can safely hold.
template <typename Json>
Json parseJson(std::string_view text);

extern template nlohmann::json parseJson<nlohmann::json>(std::string_view text);
extern template nlohmann::ordered_json parseJson<nlohmann::ordered_json>(std::string_view text);

}  // namespace kestro::app::json
