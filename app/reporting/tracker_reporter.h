#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/active_window/active_window_info.h"
#include "app/active_window/active_window_observer.h"
#include "app/active_window/window_unreadable.h"
#include "app/app_services.h"
#include "app/remote/jira_protocol.h"
#include "app/settings/settings_store.h"
#include "base/clock.h"
#include "base/future.h"
#include "base/lifetime.h"

namespace kestro::app::reporting {

// The tracker server's one owner for one tracker: the start-up sign-in (the user's e-mail
// address from Jira, then sign-in, registration and sign-in again) with its retries, the
// device identifier, what the user works in and whether he is idle, and the signed report
// of all that every 5 seconds. The tracker keeps the task; the reporter reads it when a
// report goes out, and tells the tracker when something the main screen shows changed.
class TrackerReporter {
public:
    // Applies a change that the main screen shows (the address, the sign-in, idleness) as
    // a state update of the tracker: at once, with a rebuild to follow, and never once the
    // tracker is disposed.
    using Update = std::function<void(const std::function<void()>& change)>;

    // `currentTask` gives the key of the task that runs now ("" for none).
    TrackerReporter(AppServices services, std::function<std::string()> currentTask, Update update);
    ~TrackerReporter();

    TrackerReporter(const TrackerReporter&) = delete;
    TrackerReporter& operator=(const TrackerReporter&) = delete;

    // The device identifier from the settings, made and saved the first time, then the
    // sign-in with the Jira token, which goes on by itself and is tried again later while
    // its failure may pass.
    void signIn(const settings::SettingsStore& store, std::string jiraToken);
    // Starts watching the foreground window, through the reporting rules, and the idle
    // detector; completes once both are listened to.
    base::Future<void> watchActivity();
    // The report every 5 seconds, each once signed in.
    void startReports();
    // From now on nothing it started reaches it: timers, listeners and replies.
    void stop();

    // "" until Jira has named the token's user, lower-cased.
    const std::string& email() const { return _email; }
    // The token's account as Jira named it (the address lower-cased); unknown until then.
    const remote::JiraAccount& account() const { return _account; }
    // "" while not signed in.
    const std::string& trackerToken() const { return _trackerToken; }
    const std::string& macaddr() const { return _macaddr; }
    // "" while the foreground window cannot be read, from the first look that fails.
    const std::string& processName() const { return _processName; }
    // Why the foreground window cannot be read now, for the main screen; nothing while it
    // can.
    const std::optional<active_window::WindowUnreadable>& windowUnreadable() const {
        return _windowUnreadable;
    }
    bool isIdle() const { return _isIdle; }
    bool idleSeen() const { return _idleSeen; }

    // Who the Jira token belongs to.
    base::Future<nlohmann::json> httpMyself();
    // The tracker server: account, sign-in and the activity report. Each reads the values
    // of the moment it is called.
    base::Future<nlohmann::json> httpWRKRegisterUser();
    base::Future<nlohmann::json> httpWRKLoginUser();
    base::Future<nlohmann::json> httpWRKPing();
    std::string generatePasswordForUser(const std::string& email) const;
    std::string makeSignature() const;
    std::string getRandomString();

    void onActiveWindow(const std::optional<active_window::ActiveWindowInfo>& info);
    void onWindowUnreadable(const std::optional<active_window::WindowUnreadable>& unreadable);
    void onIdleStateChanged(bool idle);

private:
    // The sign-in sequence, tried again later while it fails in a way that may pass.
    base::Future<void> trySignIn();
    base::Future<void> signInOnce();
    void pingTick();
    base::Future<void> ping();
    base::Future<remote::HttpResponse> myselfResponse();
    base::Future<remote::HttpResponse> registrationResponse();

    AppServices _services;
    std::function<std::string()> _currentTask;
    Update _update;
    std::string _jiraToken;
    std::string _email;
    remote::JiraAccount _account;
    std::string _trackerToken;
    std::string _macaddr;
    std::string _processName;
    std::optional<active_window::WindowUnreadable> _windowUnreadable;
    bool _isIdle = false;
    bool _idleSeen = false;
    int _signInFailures = 0;
    base::Timer _signInRetryTimer;
    base::Timer _pingTimer;
    std::unique_ptr<active_window::ActiveWindowObserver> _observer;
    base::Subscription _windowSubscription;
    base::Subscription _idleSubscription;
    base::Lifetime _lifetime;
};

}  // namespace kestro::app::reporting
