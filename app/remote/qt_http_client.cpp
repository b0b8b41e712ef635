#include "app/remote/qt_http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <memory>

namespace kestro::app::remote {

namespace {

std::string secondsText(base::Microseconds duration) {
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(duration);
    if (milliseconds % std::chrono::seconds(1) == std::chrono::milliseconds(0)) {
        return std::to_string(milliseconds.count() / 1000) + " s";
    }
    return std::to_string(milliseconds.count()) + " ms";
}

// A reply whose status Qt read and whose only fault, if any, is that status (4xx, 5xx)
// leaves its connection fit for the next request; anything from the transport does not.
bool leavesConnectionFit(const QNetworkReply& reply) {
    const QNetworkReply::NetworkError error = reply.error();
    const bool statusOnly =
        (error >= QNetworkReply::ContentAccessDenied &&
         error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
           (error == QNetworkReply::NoError || statusOnly);
}

}  // namespace

QtHttpClient::QtHttpClient(base::Clock& clock, base::Microseconds idleTimeout)
    : _clock(clock), _idleTimeout(idleTimeout) {}

QNetworkAccessManager* QtHttpClient::takeStack() {
    if (_spare.empty()) {
        return new QNetworkAccessManager(&_requests);
    }
    QNetworkAccessManager* manager = _spare.back();
    _spare.pop_back();
    return manager;
}

void QtHttpClient::giveBack(QNetworkAccessManager* manager, bool reusable) {
    if (reusable && _spare.size() < kSpareStacks) {
        _spare.push_back(manager);
    } else {
        // Closes its connection once the current event is done with the reply.
        manager->deleteLater();
    }
}

base::Future<HttpResponse> QtHttpClient::send(HttpRequest request) {
    const std::string summary = request.summary();
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid()) {
        return base::Future<HttpResponse>::failed(
            std::make_exception_ptr(RequestError(summary + ": not a valid address")));
    }
    QNetworkRequest networkRequest(url);
    for (const HttpHeader& header : request.headers) {
        if (!isSafeHeaderValue(header.value)) {
            return base::Future<HttpResponse>::failed(std::make_exception_ptr(RequestError(
                summary + ": the header " + header.name + " holds a line break or NUL")));
        }
        networkRequest.setRawHeader(QByteArray::fromStdString(header.name),
                                    QByteArray::fromStdString(header.value));
    }
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                                QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                                QNetworkRequest::Manual);

    // A manager with no other request in flight: managers pool their connections per
    // server and queue what does not fit, and a reply that never comes would hold its
    // place in that queue for good.
    QNetworkAccessManager* manager = takeStack();
    QNetworkReply* reply =
        manager->sendCustomRequest(networkRequest, QByteArray::fromStdString(request.method),
                                   QByteArray::fromStdString(request.body));

    base::Promise<HttpResponse> promise;
    // Owned by the reply's own handler below, so that its timer ends with the reply.
    struct Watch {
        base::Timer idle;
        bool abandoned = false;
    };
    auto watch = std::make_shared<Watch>();
    const QPointer<QNetworkReply> guarded(reply);
    const auto rearm = [this, weak = std::weak_ptr<Watch>(watch), guarded] {
        if (const auto w = weak.lock()) {
            w->idle = _clock.startTimer(_idleTimeout, base::TimerMode::Once, [weak, guarded] {
                if (const auto abandoned = weak.lock()) {
                    abandoned->abandoned = true;
                }
                if (guarded) {
                    guarded->abort();
                }
            });
        }
    };
    rearm();
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, rearm);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, rearm);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, rearm);
    const std::string idleText = secondsText(_idleTimeout);
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [this, manager, reply, promise, summary, watch, idleText] {
            watch->idle.cancel();
            reply->deleteLater();
            giveBack(manager, !watch->abandoned && leavesConnectionFit(*reply));
            if (watch->abandoned) {
                promise.reject(std::make_exception_ptr(
                    TransportError(summary + ": no data for " + idleText + ", abandoned")));
                return;
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // Qt flags 4xx and 5xx as errors too; for us any status is a reply.
            if (!status.isValid()) {
                promise.reject(std::make_exception_ptr(
                    TransportError(summary + ": " + reply->errorString().toStdString())));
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
