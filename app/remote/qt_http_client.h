#pragma once

#include <QNetworkAccessManager>

#include "app/remote/http_client.h"

namespace kestro::app::remote {

// HTTP over QNetworkAccessManager. TLS certificates are always verified against the
// system's trust; redirects are not followed (the tokens in our headers must not travel
// to another address). No time-out of its own.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();

    base::Future<HttpResponse> send(HttpRequest request) override;

private:
    QNetworkAccessManager _manager;
};

}  // namespace kestro::app::remote
