#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/remote/http_client.h"
#include "base/clock.h"

namespace kestro::test {

// What the fake server answers to one request.
struct FakeReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json;charset=UTF-8";
    std::string retryAfter;
    std::optional<std::string> transportFailure;  // the request fails instead
    // Whether the server can have acted on a request that failed.
    app::remote::TransportError::Delivery delivery = app::remote::TransportError::Delivery::Unknown;
    base::Microseconds delay{0};  // on the virtual clock

    // A connection that never came about (refused, no such host).
    static FakeReply notSent(std::string what = "Connection refused") {
        FakeReply reply;
        reply.transportFailure = std::move(what);
        reply.delivery = app::remote::TransportError::Delivery::NotSent;
        return reply;
    }
    // A connection that broke after the request went out.
    static FakeReply lost(std::string what = "Connection closed") {
        FakeReply reply;
        reply.transportFailure = std::move(what);
        return reply;
    }

    static FakeReply json(std::string body, int status = 200) {
        FakeReply reply;
        reply.status = status;
        reply.body = std::move(body);
        return reply;
    }
};

// A method and the URL after the origin, query included.
struct Endpoint {
    std::string method;
    std::string path;
    auto operator<=>(const Endpoint&) const = default;
};

// The HTTP seam in virtual time. Each request takes the next reply queued for its method
// and path; without one it stays unanswered. Replies arrive as later events of the loop.
class FakeHttpClient final : public app::remote::HttpClient {
public:
    explicit FakeHttpClient(base::Clock& clock) : _clock(clock) {}

    std::vector<app::remote::HttpRequest> sent;
    // When each of them went out, on the clock.
    std::vector<base::Instant> sentAt;

    void queue(const Endpoint& endpoint, FakeReply reply) {
        _replies[endpoint].push_back(std::move(reply));
    }

    // Forgets what was sent and the replies nobody asked for, for the next case of a table.
    void clear() {
        sent.clear();
        sentAt.clear();
        _replies.clear();
    }

    // The requests sent so far to the endpoint.
    int count(const Endpoint& endpoint) const {
        int n = 0;
        for (const auto& request : sent) {
            n += endpointOf(request) == endpoint ? 1 : 0;
        }
        return n;
    }

    static Endpoint endpointOf(const app::remote::HttpRequest& request) {
        return {request.method, pathOf(request.url)};
    }

    static std::string pathOf(const std::string& url) {
        const auto scheme = url.find("://");
        const auto slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        return slash == std::string::npos ? "/" : url.substr(slash);
    }

    base::Future<app::remote::HttpResponse> send(app::remote::HttpRequest request) override {
        base::Promise<app::remote::HttpResponse> promise;
        auto future = promise.future();
        const Endpoint endpoint = endpointOf(request);
        sent.push_back(std::move(request));
        sentAt.push_back(_clock.nowUtc());
        auto& replies = _replies[endpoint];
        if (replies.empty()) {
            _unanswered.push_back(promise);
            return future;
        }
        FakeReply reply = std::move(replies.front());
        replies.pop_front();
        auto deliver = [promise, reply] {
            if (reply.transportFailure) {
                promise.reject(std::make_exception_ptr(
                    app::remote::TransportError(*reply.transportFailure, reply.delivery)));
            } else {
                promise.resolve(app::remote::HttpResponse{reply.status, reply.contentType,
                                                          reply.body, reply.retryAfter});
            }
        };
        if (reply.delay > base::Microseconds(0)) {
            _delayed.push_back(_clock.startTimer(reply.delay, base::TimerMode::Once, deliver));
        } else {
            _clock.post(deliver);
        }
        return future;
    }

private:
    base::Clock& _clock;
    std::map<Endpoint, std::deque<FakeReply>> _replies;
    std::vector<base::Promise<app::remote::HttpResponse>> _unanswered;  // keeps them waiting
    std::vector<base::Timer> _delayed;
};

}  // namespace kestro::test
