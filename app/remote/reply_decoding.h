#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/remote/http_client.h"
#include "base/error.h"

namespace kestro::app::remote {

// A reply body that is not valid in its character set, or not JSON.
class FormatError : public base::Error {
public:
    using base::Error::Error;
};

// The body as UTF-8 text, decoded in the character set that the Content-Type names:
// UTF-8 and US-ASCII strictly, ISO-8859-1 when it names none or one we do not know.
std::string decodeBody(std::string_view contentType, std::string_view body);

// The body decoded and parsed as JSON. `request` ("GET /rest/api/2/myself") names the
// request in the error, so that the console says which reply was broken.
nlohmann::json parseJsonReply(const HttpResponse& response, std::string_view request);

}  // namespace kestro::app::remote
