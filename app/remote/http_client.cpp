#include "app/remote/http_client.h"

namespace kestro::app::remote {

std::string HttpRequest::summary() const {
    const auto scheme = url.find("://");
    const auto pathStart = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    return method + " " + path;
}

bool isSafeHeaderValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace kestro::app::remote
