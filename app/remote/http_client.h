#pragma once

#include <string>
#include <vector>

#include "base/future.h"

namespace kestro::app::remote {

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string method;  // "GET" or "POST"
    std::string url;     // complete and already percent-encoded
    std::vector<HttpHeader> headers;
    std::string body;  // bytes
};

struct HttpResponse {
    int status = 0;
    std::string contentType;  // "" when the reply named none
    std::string body;         // bytes
};

// The request could not be made or completed: no connection, name resolution, TLS,
// connection lost. A reply with any status is not this error.
class TransportError : public base::Error {
public:
    using base::Error::Error;
};

// Every request of the application goes through this one seam: Qt's network stack in
// production, a virtual-time double in unit tests.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual base::Future<HttpResponse> send(HttpRequest request) = 0;
};

}  // namespace kestro::app::remote
