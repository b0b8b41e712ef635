#pragma once

#include <QObject>
#include <cstddef>
#include <vector>

#include "app/remote/http_client.h"
#include "base/clock.h"

class QNetworkAccessManager;

namespace kestro::app::remote {

// HTTP over Qt's network stack. No request ever waits for another: each one in flight has
// a network stack of its own (a server that never answers must not hold back the next
// activity report). A stack whose reply came back whole serves a later request and keeps
// its connection open for it; one that failed or was abandoned is closed. TLS certificates are
// always verified against the system's trust; redirects are not followed (the tokens in
// our headers must not travel to another address); no cookie is stored or sent.
class QtHttpClient final : public HttpClient {
public:
    // Long enough for any server that is still working on the reply; a request that moves
    // no bytes for this long is abandoned like a lost connection.
    static constexpr base::Microseconds kIdleTimeout = std::chrono::seconds(90);

    explicit QtHttpClient(base::Clock& clock, base::Microseconds idleTimeout = kIdleTimeout);

    base::Future<HttpResponse> send(HttpRequest request) override;

    // Enough for the few requests a tracker has in flight at once; a stack beyond these is
    // closed when its request ends.
    static constexpr std::size_t kSpareStacks = 2;

private:
    QNetworkAccessManager* takeStack();
    void giveBack(QNetworkAccessManager* manager, bool reusable);

    base::Clock& _clock;
    base::Microseconds _idleTimeout;
    std::vector<QNetworkAccessManager*> _spare;  // stacks with no request in flight
    QObject _requests;  // parent of every network stack; in-flight requests end with it
};

}  // namespace kestro::app::remote
