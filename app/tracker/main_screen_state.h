#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/active_window/active_window_info.h"
#include "app/active_window/active_window_observer.h"
#include "app/app_services.h"
#include "app/navigation/screen_state.h"
#include "app/settings/setting_keys.h"
#include "base/clock.h"
#include "base/future.h"

namespace kestro::app::tracker {

// One line of the issue list: built from the issue at `position` of `issues`.
struct IssueRow {
    std::string key;
    std::size_t position = 0;
    std::string text;  // key, " - ", summary

    bool operator==(const IssueRow&) const = default;
};

// The running tracker's fields. The main screen is a function of them.
struct TrackerFields {
    std::string jiraToken = settings::kJiraToken.trackerDefault;
    std::string startAt = settings::kStartAt.trackerDefault;
    std::string endAt = settings::kEndAt.trackerDefault;
    std::string dinnerStartAt = settings::kDinnerStartAt.trackerDefault;
    std::string dinnerEndAt = settings::kDinnerEndAt.trackerDefault;
    bool workStartNotified = false;
    bool workEndNotified = false;
    bool dinnerStartNotified = false;
    bool dinnerEndNotified = false;
    std::string trackerToken;  // empty while not signed in
    std::string email;
    std::string macaddr = settings::kMacaddr.trackerDefault;
    std::string processName;
    std::string jiraTaskName;  // empty when no task is selected
    bool idleSeen = false;
    bool isIdle = false;
    std::optional<base::Instant> taskStartedAt;  // set by initState before anything reads it
    std::int64_t minutesSinceSave = 0;
    bool isTracking = false;
    std::vector<nlohmann::json> issues;
    bool issuesLoading = true;
    std::vector<IssueRow> issueRows;
    // Bookings not yet in Jira, of this run and earlier ones.
    std::size_t pendingBookings = 0;
};

// The state of the main screen: the whole running tracker. One exists per main screen;
// it starts in initState and ends in dispose, after which nothing it started reaches it.
class MainScreenState final : public navigation::ScreenState {
public:
    explicit MainScreenState(AppServices services);
    ~MainScreenState() override;

    const TrackerFields& fields() const { return _fields; }

    void initState() override;
    void dispose() override;

    // Completes once the ping timer runs; nobody waits for it.
    base::Future<void> loadNewLaunch();

    // Ends the running interval, starts booking it on the task it belonged to without
    // waiting, and begins an interval of `key` ("" stops tracking). Always true.
    bool changeJiraTask(std::string key);
    // minutesSinceSave from taskStartedAt to now.
    void refreshMinutes();
    // The work-day reminders, each alert awaited, then the minutes refresh.
    base::Future<void> minuteTick();

    // What the main screen's controls do. None of them waits; a failure reaches the
    // console only.
    // "▶️": the task whose key is at that position of the current issues.
    void startIssueAt(std::size_t position);
    // "Ссылка": the issue's page in the browser.
    void openIssuePage(const std::string& key);
    // "Скачать приложение": the tracker server's site.
    void openDownloadPage();
    // "Обновить список задач".
    void refreshIssues();

    // Keeps an observation: false for none and for titles holding "main".
    static bool windowPredicate(const std::optional<active_window::ActiveWindowInfo>& info);
    void onActiveWindow(const std::optional<active_window::ActiveWindowInfo>& info);
    void onIdleStateChanged(bool idle);

    // Jira: who the token belongs to, the user's unresolved issues, booking time. A
    // booking goes through the outbox: it completes after its first request has come
    // back, and the outbox keeps it until Jira has it.
    base::Future<nlohmann::json> httpMyself();
    base::Future<nlohmann::json> httpGetMyUnresolvedIssues();
    base::Future<void> httpAddWorklogForCurrentUser(std::string issueKey, std::int64_t seconds);

    // The tracker server: account, sign-in and the activity report. Each reads the fields
    // at the moment it is called.
    base::Future<nlohmann::json> httpWRKRegisterUser();
    base::Future<nlohmann::json> httpWRKLoginUser();
    base::Future<nlohmann::json> httpWRKPing();
    std::string generatePasswordForUser(const std::string& email) const;
    std::string makeSignature() const;
    std::string getRandomString();

private:
    void pingTick();
    base::Future<void> ping();
    void loadSettings(const settings::SettingsStore& store);
    // The sign-in sequence, tried again later while it fails in a way that may pass.
    base::Future<void> signIn();
    base::Future<void> signInOnce();
    void rebuildIssueRows();
    base::Future<remote::HttpResponse> myselfResponse();
    base::Future<remote::HttpResponse> registrationResponse();
    remote::HttpRequest jiraRequest(std::string method, std::string_view path) const;
    remote::HttpRequest trackerRequest(std::string_view path, std::string body) const;
    remote::HttpRequest credentialsRequest(std::string_view path) const;

    AppServices _services;
    TrackerFields _fields;
    base::Timer _pingTimer;
    base::Timer _minuteTimer;
    base::Timer _hourlyTimer;
    base::Timer _signInRetryTimer;
    int _signInFailures = 0;
    // What the tracker listens to: dropped in dispose, so that nothing already on its way
    // reaches a disposed tracker.
    std::unique_ptr<active_window::ActiveWindowObserver> _observer;
    base::Subscription _windowSubscription;
    base::Subscription _idleSubscription;
    base::Subscription _bookingsSubscription;
};

}  // namespace kestro::app::tracker
