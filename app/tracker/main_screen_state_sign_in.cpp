// Start-up load and sign-in: the settings copied into the tracker, the device
// identifier, the user's e-mail address from Jira, and a tracker-server token.
#include <QString>
#include <chrono>

#include "app/remote/jira_protocol.h"
#include "app/remote/reply_decoding.h"
#include "app/remote/tracker_protocol.h"
#include "app/tracker/main_screen_state.h"
#include "app/tracker/sign_in_retry.h"
#include "base/console.h"
#include "base/retry_delay.h"

namespace kestro::app::tracker {

namespace {

// The "token" of a sign-in reply; anything but a text fails the sign-in.
std::string tokenOf(const nlohmann::json& reply) {
    if (!reply.is_object() || !reply.contains("token") || !reply["token"].is_string()) {
        throw base::Error("The sign-in reply holds no token text");
    }
    return reply["token"].get<std::string>();
}

std::string lowerCased(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

// A server error says nothing about the request: the same one may work a moment later.
void requireNoServerError(const remote::HttpResponse& response, const std::string& request) {
    if (response.status >= 500) {
        throw remote::StatusError(
            request + " was answered with status " + std::to_string(response.status),
            response.status);
    }
}

std::string secondsText(base::Microseconds delay) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) + " s";
}

}  // namespace

void MainScreenState::loadSettings(const settings::SettingsStore& store) {
    const auto read = [&store](const settings::Setting& setting) {
        return store.getText(setting.key).value_or(setting.trackerDefault);
    };
    _fields.jiraToken = read(settings::kJiraToken);
    _services.bookings.useToken(_fields.jiraToken);
    _fields.startAt = read(settings::kStartAt);
    _fields.endAt = read(settings::kEndAt);
    _fields.dinnerStartAt = read(settings::kDinnerStartAt);
    _fields.dinnerEndAt = read(settings::kDinnerEndAt);

    const std::string macaddr = read(settings::kMacaddr);
    if (macaddr.empty()) {
        setState([&] {
            _fields.macaddr = getRandomString();
            _services.settings.setText(settings::kMacaddr.key, _fields.macaddr);
        });
    } else {
        setState([&] { _fields.macaddr = macaddr; });
    }
    signIn().detach();
}

base::Future<void> MainScreenState::signIn() {
    co_await base::bindTo(lifetime());
    std::exception_ptr failure;
    try {
        co_await signInOnce();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    if (!signInFailureMayPass(failure)) {
        std::rethrow_exception(failure);
    }
    // A laptop that starts the tracker before its network is up must not lose the day.
    const base::Microseconds delay = base::retryDelay(++_signInFailures);
    base::consoleLine("Sign-in failed (" + base::describeError(failure) + "); trying again in " +
                      secondsText(delay));
    _signInRetryTimer =
        clock().startTimer(delay, base::TimerMode::Once, [this] { signIn().detach(); });
}

base::Future<void> MainScreenState::signInOnce() {
    co_await base::bindTo(lifetime());
    const remote::HttpResponse identity = co_await myselfResponse();
    if (identity.status == 401 || identity.status == 403) {
        base::consoleLine("Jira rejected the token (status " + std::to_string(identity.status) +
                          "); not signing in until a new token is saved");
        co_return;
    }
    const std::string myselfRequest = "GET " + std::string(remote::kMyselfPath);
    requireNoServerError(identity, myselfRequest);
    const nlohmann::json myself = remote::parseJsonReply(identity, myselfRequest);
    if (!myself.is_object() || !myself.contains("emailAddress") ||
        !myself["emailAddress"].is_string()) {
        base::consoleLine("Jira's reply for this token holds no e-mail address; not signing in");
        co_return;
    }
    setState([&] { _fields.email = lowerCased(myself["emailAddress"].get<std::string>()); });

    bool firstSignInFailed = false;
    std::string token;
    try {
        token = tokenOf(co_await httpWRKLoginUser());
    } catch (...) {
        firstSignInFailed = true;
    }
    if (!firstSignInFailed) {
        if (!token.empty()) {
            setState([&] { _fields.trackerToken = token; });
        }
        co_return;
    }

    // The first sign-in fails for a user the tracker server does not know yet. Whatever
    // the registration answers, the second sign-in tells whether there is an account now.
    const remote::HttpResponse registration = co_await registrationResponse();
    const std::string registerRequest = "POST " + std::string(remote::kRegisterPath);
    requireNoServerError(registration, registerRequest);
    (void)remote::parseJsonReply(registration, registerRequest);

    std::exception_ptr failure;
    try {
        token = tokenOf(co_await httpWRKLoginUser());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (signInFailureMayPass(failure)) {
            std::rethrow_exception(failure);
        }
        base::consoleLine(base::describeError(failure));
        co_return;
    }
    if (token.empty()) {
        base::consoleLine("error");
        co_return;
    }
    setState([&] { _fields.trackerToken = token; });
}

}  // namespace kestro::app::tracker
