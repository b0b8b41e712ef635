/*
 * Builds the loggable summary of a request and an Authorization header that refuses unsafe
 * credentials.
 */
#include "app/remote/http_client.h"

namespace kestro::app::remote {

std::string HttpRequest::summary() const {
    const auto scheme = url.find("://");
    // The authority ends where the path, the query or the fragment begins.
    const auto afterAuthority =
        url.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3);
    if (afterAuthority == std::string::npos || url[afterAuthority] != '/') {
        return method + " /";
    }
    const auto pathEnd = url.find_first_of("?#", afterAuthority);
    return method + " " + url.substr(afterAuthority, pathEnd - afterAuthority);
}

bool isSafeHeaderValue(std::string_view value) {
    // The explicit length 3 makes the NUL one of the characters searched for.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

HttpHeader authorizationHeader(const HttpRequest& request, std::string_view scheme,
                               const std::string& credential, std::string_view whose) {
    // The check runs before the header is built. The error names whose credential it is, never its
    // value.
    if (!isSafeHeaderValue(credential)) {
        throw RequestError(request.summary() + " not sent: " + std::string(whose) +
                           " holds a line break or NUL character");
    }
    return {"Authorization", std::string(scheme) + " " + credential};
}

}  // namespace kestro::app::remote
