// The floor under the tracker's idle cost (bench/idle_cost.sh): the bare window of
// bare_window.cpp doing the one piece of work the tracker must do every 5 seconds while
// nobody touches it, a signed activity report to the tracker server of this build, and
// nothing else. Body and signature come from the tracker's own protocol code; the request
// goes out through one QNetworkAccessManager kept for the run, the least a Qt program
// needs to post over HTTP, so that what the tracker's client adds for its guarantees (a
// watch for a server gone quiet, a body never sent twice, a stack of its own for each
// request in flight) counts as the tracker's cost, not the floor's.
//
// It signs in as a user of its own, whose reports the sandbox tells apart from the
// tracker's: at the start, and again at a tick while it holds no token.
#include <QApplication>
#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <string>

#include "app/remote/http_client.h"
#include "app/remote/reply_decoding.h"
#include "app/remote/tracker_protocol.h"
#include "base/console.h"
#include "base/error.h"
#include "base/qt_clock.h"
#include "bench/bare_content.h"
#include "kestro/build_settings.h"

namespace {

using namespace kestro;
using namespace std::chrono_literals;

// The account the floor reports under: not the tracker's, whose address Jira gives.
constexpr const char* kEmail = "report-floor@bench.invalid";
// The floor has no foreground window to read; its reports name itself.
constexpr const char* kProcessName = "report_floor";
constexpr base::Microseconds kReportPeriod = 5s;

class ReportFloor {
public:
    explicit ReportFloor(base::Clock& clock) : _clock(clock) {}

    void start() {
        signIn();
        _timer = _clock.startTimer(kReportPeriod, base::TimerMode::Periodic, [this] { tick(); });
    }

private:
    using OnResponse = std::function<void(const app::remote::HttpResponse&)>;

    void tick() {
        if (_token.empty()) {
            signIn();
        } else {
            report();
        }
    }

    // Registration answers "exists" from the second start of a sandbox on; only the
    // sign-in after it says whether there is an account.
    void signIn() {
        if (_signingIn) {
            return;
        }
        _signingIn = true;
        const std::string password = app::remote::derivePassword(
            build_settings::kPasswordPrefix, kEmail, build_settings::kPasswordSuffix);
        const auto ended = [this] { _signingIn = false; };
        send(
            app::remote::registerRequest(build_settings::kTrackerBaseUrl, kEmail, password),
            [this, password, ended](const app::remote::HttpResponse&) {
                const app::remote::HttpRequest login =
                    app::remote::loginRequest(build_settings::kTrackerBaseUrl, kEmail, password);
                send(
                    login,
                    [this, summary = login.summary()](const app::remote::HttpResponse& response) {
                        _signingIn = false;
                        const nlohmann::json reply = decoded(response, summary);
                        if (!reply.is_object() || !reply.contains("token") ||
                            !reply["token"].is_string()) {
                            throw base::Error(summary + ": the reply holds no token");
                        }
                        _token = reply["token"].get<std::string>();
                    },
                    ended);
            },
            ended);
    }

    // The same work as each of the tracker's reports: the signature and the body of this
    // moment's values, the request, the reply decoded.
    void report() {
        const app::remote::ActivityReport activity{
            .processName = kProcessName,
            .jiraTaskName = "",
            .isIdle = false,
            .sig = app::remote::signActivity(kEmail, _macaddr, kProcessName, "",
                                             build_settings::kSignatureSecret),
            .macaddr = _macaddr,
        };
        app::remote::HttpRequest request;
        try {
            request = app::remote::pingRequest(build_settings::kTrackerBaseUrl, _token, activity);
        } catch (const app::remote::RequestError& refused) {
            // A token that cannot go in a header is no token.
            base::consoleLine(refused.what());
            _token.clear();
            return;
        }
        send(
            request,
            [this, summary = request.summary()](const app::remote::HttpResponse& response) {
                // A sandbox started again knows the token no more: sign in at the next tick.
                if (response.status == 401) {
                    _token.clear();
                }
                (void)decoded(response, summary);
                base::consoleLine("Ping success");
            },
            [] {});
    }

    // A reply of status 200 as JSON; anything else throws.
    static nlohmann::json decoded(const app::remote::HttpResponse& response,
                                  const std::string& summary) {
        if (response.status != 200) {
            throw base::Error(summary + " was answered with status " +
                              std::to_string(response.status));
        }
        return app::remote::parseJsonReply(response, summary);
    }

    // `onResponse` takes a reply of any status; a request that gets none, or a reply that
    // `onResponse` refuses, is said on the console and ends in `onFailure`.
    void send(const app::remote::HttpRequest& request, OnResponse onResponse,
              std::function<void()> onFailure) {
        QNetworkRequest networkRequest(
            QUrl::fromEncoded(QByteArray::fromStdString(request.url), QUrl::StrictMode));
        for (const app::remote::HttpHeader& header : request.headers) {
            networkRequest.setRawHeader(QByteArray::fromStdString(header.name),
                                        QByteArray::fromStdString(header.value));
        }
        QNetworkReply* reply =
            _manager.sendCustomRequest(networkRequest, QByteArray::fromStdString(request.method),
                                       QByteArray::fromStdString(request.body));
        QObject::connect(
            reply, &QNetworkReply::finished, reply,
            [reply, summary = request.summary(), onResponse = std::move(onResponse),
             onFailure = std::move(onFailure)] {
                reply->deleteLater();
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                try {
                    if (!status.isValid()) {
                        throw base::Error(summary + ": " + reply->errorString().toStdString());
                    }
                    app::remote::HttpResponse response;
                    response.status = status.toInt();
                    response.contentType = reply->rawHeader("Content-Type").toStdString();
                    response.body = reply->readAll().toStdString();
                    onResponse(response);
                } catch (...) {
                    base::consoleLine(base::describeError(std::current_exception()));
                    onFailure();
                }
            });
    }

    base::Clock& _clock;
    QNetworkAccessManager _manager;
    const std::string _macaddr = "ReportFloor00001";
    std::string _token;
    bool _signingIn = false;
    base::Timer _timer;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    bench::showBareWindow(window, QStringLiteral("report floor"));
    base::QtClock clock;
    ReportFloor floor(clock);
    floor.start();
    return QApplication::exec();
}
