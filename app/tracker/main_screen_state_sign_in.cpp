// Start-up load and sign-in: the settings copied into the tracker, the device
// identifier, the user's e-mail address from Jira, and a tracker-server token.
#include <QString>

#include "app/tracker/main_screen_state.h"
#include "base/console.h"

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

}  // namespace

void MainScreenState::loadSettings(const settings::SettingsStore& store) {
    _fields.jiraToken = store.getText("jiraToken").value_or("");
    _fields.startAt = store.getText("startAt").value_or("09:30");
    _fields.endAt = store.getText("endAt").value_or("18:30");
    _fields.dinnerStartAt = store.getText("dinnerStartAt").value_or("13:30");
    _fields.dinnerEndAt = store.getText("dinnerEndAt").value_or("14:30");

    const std::string macaddr = store.getText("macaddr").value_or("");
    if (macaddr.empty()) {
        setState([&] {
            _fields.macaddr = getRandomString();
            _services.settings.setText("macaddr", _fields.macaddr);
        });
    } else {
        setState([&] { _fields.macaddr = macaddr; });
    }
    signIn().detach();
}

base::Future<void> MainScreenState::signIn() {
    co_await base::bindTo(lifetime());
    const nlohmann::json myself = co_await httpMyself();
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

    // The first sign-in fails for a user the tracker server does not know yet.
    (void)co_await httpWRKRegisterUser();
    try {
        token = tokenOf(co_await httpWRKLoginUser());
    } catch (...) {
        base::consoleLine(base::describeError(std::current_exception()));
        co_return;
    }
    if (token.empty()) {
        base::consoleLine("error");
        co_return;
    }
    setState([&] { _fields.trackerToken = token; });
}

}  // namespace kestro::app::tracker
