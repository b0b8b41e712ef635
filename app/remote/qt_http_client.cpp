#include "app/remote/qt_http_client.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <memory>

namespace kestro::app::remote {

namespace {

// Only a connection that never came about proves the request did not reach the server;
// anything that broke later may have come after the server acted on it.
TransportError::Delivery deliveryOf(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return TransportError::Delivery::NotSent;
        default:
            return TransportError::Delivery::Unknown;
    }
}

// The body of a request that must not go out twice. Qt's network stack sends a request
// again by itself when its connection ends before any reply, although the server may
// have acted on it already (a worklog booked twice); a body that can be read only once
// makes it report the broken connection instead, and the caller decides.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes) : _bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return _bytes.size() - _position + QIODevice::bytesAvailable();
    }
    bool atEnd() const override { return _position >= _bytes.size() && QIODevice::atEnd(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (_position >= _bytes.size()) {
            return -1;
        }
        const qint64 count = std::min(maxSize, _bytes.size() - _position);
        std::memcpy(data, _bytes.constData() + _position, static_cast<std::size_t>(count));
        _position += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _bytes;
    qint64 _position = 0;
};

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
    QNetworkReply* reply = nullptr;
    const bool oneShot = request.method != "GET";
    if (!oneShot) {
        reply = manager->sendCustomRequest(networkRequest, "GET");
    } else {
        auto* body = new OneShotBody(QByteArray::fromStdString(request.body));
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader,
                                 static_cast<qint64>(request.body.size()));
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply = manager->sendCustomRequest(networkRequest,
                                           QByteArray::fromStdString(request.method), body);
        body->setParent(reply);
    }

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
        [this, manager, reply, promise, summary, watch, idleText, oneShot] {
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
                std::string what = reply->errorString().toStdString();
                if (oneShot && reply->error() == QNetworkReply::ContentReSendError) {
                    // What Qt says when the body would have had to go out again.
                    what = "the connection ended before a reply came (" + what + ")";
                }
                promise.reject(std::make_exception_ptr(
                    TransportError(summary + ": " + what, deliveryOf(reply->error()))));
                return;
            }
            HttpResponse response;
            response.status = status.toInt();
            response.contentType = reply->rawHeader("Content-Type").toStdString();
            response.body = reply->readAll().toStdString();
            response.retryAfter = reply->rawHeader("Retry-After").toStdString();
            promise.resolve(std::move(response));
        });
    return promise.future();
}

}  // namespace kestro::app::remote
