// What a request costs the client end to end over loopback: our client, which gives every
// request a network manager of its own, beside one shared manager that reuses its
// connection. Runs against the sandbox in this process.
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

void OwnConnectionPerRequest(benchmark::State& state) {
    app::remote::QtHttpClient client(loopback().clock);
    const app::remote::HttpRequest request{
        "GET", loopback().url, {{"Authorization", "Bearer x"}}, ""};
    for (auto _ : state) {
        auto reply = client.send(request);
        while (!reply.isSettled()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (reply.hasError() || reply.get().status != 200) {
            state.SkipWithError("the request failed");
            break;
        }
    }
}
BENCHMARK(OwnConnectionPerRequest)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

void SharedManagerReusingItsConnection(benchmark::State& state) {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromStdString(loopback().url)));
    request.setRawHeader("Authorization", "Bearer x");
    for (auto _ : state) {
        QNetworkReply* reply = manager.get(request);
        while (!reply->isFinished()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        if (status != 200) {
            state.SkipWithError("the request failed");
            break;
        }
    }
}
BENCHMARK(SharedManagerReusingItsConnection)->UseRealTime()->MeasureProcessCPUTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
