// A reply as the HTTP client hands it over: the input's first line is the Content-Type,
// the rest the body. Whatever a server sends, reading it either gives a document the
// tracker can copy, print and compare, or fails with FormatError.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/json/parse_json.h"
#include "app/remote/reply_decoding.h"
#include "fuzz/invariants.h"

namespace {

using kestro::app::remote::FormatError;
using kestro::fuzz::fail;
using kestro::fuzz::require;

constexpr std::string_view kRequest = "GET /rest/api/2/search";

// Counts containers, the levels parseJson limits.
int depthOf(const nlohmann::json& value) {
    int deepest = 0;
    if (value.is_structured()) {
        for (const auto& element : value) {
            deepest = std::max(deepest, depthOf(element));
        }
        return deepest + 1;
    }
    return 0;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

void checkDecoding(std::string_view contentType, std::string_view body) {
    std::string text;
    try {
        text = kestro::app::remote::decodeBody(contentType, body);
    } catch (const FormatError&) {
        return;
    } catch (const std::exception& e) {
        fail(std::string("decodeBody let another exception escape: ") + e.what());
    }
    require(kestro::fuzz::isValidUtf8(text), "decodeBody returned text that is not UTF-8");
    // Every character set we read agrees with ASCII on ASCII.
    require(!isAscii(body) || text == body, "decodeBody changed an ASCII body");
}

void checkParsing(std::string_view contentType, std::string_view body) {
    const kestro::app::remote::HttpResponse response{200, std::string(contentType),
                                                     std::string(body)};
    nlohmann::json document;
    try {
        document = kestro::app::remote::parseJsonReply(response, kRequest);
    } catch (const FormatError& e) {
        require(std::string_view(e.what()).find(kRequest) != std::string_view::npos,
                "the error does not name the request");
        return;
    } catch (const std::exception& e) {
        fail(std::string("parseJsonReply let another exception escape: ") + e.what());
    }
    require(depthOf(document) <= kestro::app::json::kMaxDepth, "a document deeper than the limit");
    const nlohmann::json copy = document;
    require(copy == document, "a copy differs from the document");
    std::string printed;
    try {
        // As the tracker prints a search reply to the console.
        printed = copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception& e) {
        fail(std::string("printing the document threw: ") + e.what());
    }
    try {
        require(kestro::app::json::parseJson<nlohmann::json>(printed) == document,
                "the printed document reads back different");
    } catch (const kestro::app::json::JsonError& e) {
        fail(std::string("the printed document does not read back: ") + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const std::string_view contentType =
        newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
    const std::string_view body =
        newline == std::string_view::npos ? input : input.substr(newline + 1);
    checkDecoding(contentType, body);
    checkParsing(contentType, body);
    return 0;
}
