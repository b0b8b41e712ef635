#pragma once

#include <string>
#include <string_view>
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

    // "POST /api/tracker/ping/": what the console may say about a request. Never the
    // query, headers or body, which can carry tokens and personal data.
    std::string summary() const;
};

// A CR or LF would end the header early and start another one; a NUL cuts it short.
bool isSafeHeaderValue(std::string_view value);

// The Authorization header that carries `credential` after `scheme` ("Bearer", "Token").
// A credential comes from outside (pasted by the user, given by a server): one that is not
// safe in a header is refused with a RequestError naming the request and `whose` it is,
// never its value.
HttpHeader authorizationHeader(const HttpRequest& request, std::string_view scheme,
                               const std::string& credential, std::string_view whose);

struct HttpResponse {
    int status = 0;
    std::string contentType;      // "" when the reply named none
    std::string body;             // bytes
    std::string retryAfter = {};  // how long the server asks to wait; "" when it does not
};

// The request could not be made or completed: no connection, name resolution, TLS,
// connection lost, no data for too long. A reply with any status is not this error.
class TransportError : public base::Error {
public:
    // Whether the server can have acted on the request: not when no connection came about
    // (refused, no such host, TLS handshake failed); perhaps when the connection
    // broke or went quiet after the request went out.
    enum class Delivery { NotSent, Unknown };

    explicit TransportError(const std::string& message, Delivery delivery = Delivery::Unknown)
        : base::Error(message), _delivery(delivery) {}
    Delivery delivery() const { return _delivery; }

private:
    Delivery _delivery;
};

// The request was refused before anything was sent (a header value that is not safe to
// send, an address that is not valid). Trying again cannot help.
class RequestError : public base::Error {
public:
    using base::Error::Error;
};

// A reply whose status the caller cannot use.
class StatusError : public base::Error {
public:
    StatusError(const std::string& message, int status) : base::Error(message), _status(status) {}
    int status() const { return _status; }

private:
    int _status;
};

// Every request of the application goes through this one seam: Qt's network stack in
// production, a virtual-time double in unit tests.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual base::Future<HttpResponse> send(HttpRequest request) = 0;
};

}  // namespace kestro::app::remote
