#include "app/remote/qt_http_client.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace kestro::app::remote {

QtHttpClient::QtHttpClient() {
    _manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

base::Future<HttpResponse> QtHttpClient::send(HttpRequest request) {
    base::Promise<HttpResponse> promise;
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid()) {
        promise.reject(std::make_exception_ptr(TransportError("Invalid address " + request.url)));
        return promise.future();
    }
    QNetworkRequest networkRequest(url);
    for (const HttpHeader& header : request.headers) {
        networkRequest.setRawHeader(QByteArray::fromStdString(header.name),
                                    QByteArray::fromStdString(header.value));
    }
    QNetworkReply* reply =
        _manager.sendCustomRequest(networkRequest, QByteArray::fromStdString(request.method),
                                   QByteArray::fromStdString(request.body));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt flags 4xx and 5xx as errors too; for us any status is a reply.
        if (!status.isValid()) {
            promise.reject(
                std::make_exception_ptr(TransportError(reply->errorString().toStdString())));
            return;
        }
        HttpResponse response;
        response.status = status.toInt();
        response.contentType = reply->rawHeader("Content-Type").toStdString();
        response.body = reply->readAll().toStdString();
        promise.resolve(std::move(response));
    });
    return promise.future();
}

}  // namespace kestro::app::remote
