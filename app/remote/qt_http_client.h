#pragma once

#include <QObject>

#include "app/remote/http_client.h"
#include "base/clock.h"

namespace kestro::app::remote {

// HTTP over Qt's network stack. Each request has a connection of its own, closed once
// its reply has been read, so that no request ever waits for another (a server that
// never answers must not hold back the next activity report). TLS certificates are
// always verified against the system's trust; redirects are not followed (the tokens in
// our headers must not travel to another address); no cookie is stored or sent.
class QtHttpClient final : public HttpClient {
public:
    // Long enough for any server that is still working on the reply; a request that moves
    // no bytes for this long is abandoned like a lost connection.
    static constexpr base::Microseconds kIdleTimeout = std::chrono::seconds(90);

    explicit QtHttpClient(base::Clock& clock, base::Microseconds idleTimeout = kIdleTimeout);

    base::Future<HttpResponse> send(HttpRequest request) override;

private:
    base::Clock& _clock;
    base::Microseconds _idleTimeout;
    QObject _requests;  // parent of every request's network stack; in-flight ones end with it
};

}  // namespace kestro::app::remote
