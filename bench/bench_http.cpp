// What a request costs the client end to end over loopback: our client, whose requests
// one after the other share a spare network stack and its connection, beside a fresh
// manager (and connection) for every request and one plain shared manager. Runs against
// the sandbox in this process.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "app/remote/qt_http_client.h"
#include "base/qt_clock.h"
#include "sandbox/sandbox_server.h"
#include "tests/support/test_secrets.h"

namespace {

using namespace kestro;

struct Loopback {
    base::QtClock clock;
    sandbox::SandboxServer server{
        clock, {test::kPasswordPrefix, test::kPasswordSuffix, test::kSignatureSecret}};
    std::string url;

    Loopback() {
        const quint16 port = server.listenOnLoopback();
        url = "http://127.0.0.1:" + std::to_string(port) + "/rest/api/2/myself";
    }
};

Loopback& loopback() {
    static Loopback instance;
    return instance;
}

// Without a running event loop nothing deleted later would ever go, and the piles would
// slow every later round.
void deleteWhatWasLeft() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void OurClientOneRequestAfterAnother(benchmark::State& state) {
    app::remote::QtHttpClient client(loopback().clock);
    const app::remote::HttpRequest request{
        "GET", loopback().url, {{"Authorization", "Bearer x"}}, ""};
    for (auto _ : state) {
        auto reply = client.send(request);
        while (!reply.isSettled()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        deleteWhatWasLeft();
        if (reply.hasError() || reply.get().status != 200) {
            state.SkipWithError("the request failed");
            break;
        }
    }
}
BENCHMARK(OurClientOneRequestAfterAnother)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

QNetworkRequest plainRequest() {
    QNetworkRequest request(QUrl(QString::fromStdString(loopback().url)));
    request.setRawHeader("Authorization", "Bearer x");
    return request;
}

// The status of one GET through `manager`, once its reply has come.
int statusOfGet(QNetworkAccessManager& manager, const QNetworkRequest& request) {
    QNetworkReply* reply = manager.get(request);
    while (!reply->isFinished()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

void FreshManagerPerRequest(benchmark::State& state) {
    const QNetworkRequest request = plainRequest();
    for (auto _ : state) {
        auto* manager = new QNetworkAccessManager;
        const int status = statusOfGet(*manager, request);
        manager->deleteLater();
        deleteWhatWasLeft();
        if (status != 200) {
            state.SkipWithError("the request failed");
            break;
        }
    }
}
BENCHMARK(FreshManagerPerRequest)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

void SharedManagerReusingItsConnection(benchmark::State& state) {
    QNetworkAccessManager manager;
    const QNetworkRequest request = plainRequest();
    for (auto _ : state) {
        const int status = statusOfGet(manager, request);
        deleteWhatWasLeft();
        if (status != 200) {
            state.SkipWithError("the request failed");
            break;
        }
    }
}
BENCHMARK(SharedManagerReusingItsConnection)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

}  // namespace
