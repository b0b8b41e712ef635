#pragma once

#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/away/away_state.h"
#include "app/navigation/screen_state.h"
#include "app/reporting/tracker_reporter.h"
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

// The running tracker's fields. The main screen is a function of them and of what the
// reporter shows (the account, the sign-in).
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
    std::string jiraTaskName;                    // empty when no task is selected
    std::optional<base::Instant> taskStartedAt;  // set by initState before anything reads it
    std::int64_t minutesSinceSave = 0;
    bool isTracking = false;
    std::vector<nlohmann::json> issues;
    bool issuesLoading = true;
    std::vector<IssueRow> issueRows;
    // Bookings not yet in Jira, of this run and earlier ones, and whether they can be kept.
    booking::OutboxSummary bookings;
};

// The state of the main screen: the running tracker, with its task, its intervals and
// their bookings, and the reminders; the tracker server is its reporter's. One exists per
// main screen; it starts in initState and ends in dispose, after which nothing it started
// reaches it.
class MainScreenState final : public navigation::ScreenState {
public:
    explicit MainScreenState(AppServices services);
    ~MainScreenState() override;

    const TrackerFields& fields() const { return _fields; }
    // Idle time this long makes a time away (zero: idle never does), from the settings.
    base::Microseconds awayAfter() const { return _away.awayAfter(); }
    // The tracker server's sign-in and reports, and the e-mail address, token and device
    // identifier they use: httpMyself, httpWRKRegisterUser, httpWRKLoginUser, httpWRKPing,
    // generatePasswordForUser, makeSignature, getRandomString, onActiveWindow and
    // onIdleStateChanged are the reporter's (app/reporting/tracker_reporter.h), as are the
    // "main" and "vinor_" rules of windowPredicate (app/reporting/reporting_rules.h).
    const reporting::TrackerReporter& reporter() const { return _reporter; }
    reporting::TrackerReporter& reporter() { return _reporter; }

    void initState() override;
    void dispose() override;

    // Completes once the reports run; nobody waits for it.
    base::Future<void> loadNewLaunch();

    // Ends the running interval, starts booking it on the task it belonged to without
    // waiting, and begins an interval of `key` ("" stops tracking). Always true. It is
    // what the user's controls do, so whoever calls it is back at the computer.
    bool changeJiraTask(std::string key);
    // Books the running task and begins its next interval; while the user may be away,
    // only up to when he may have left.
    void hourlyTick();
    // minutesSinceSave from taskStartedAt to now.
    void refreshMinutes();
    // The work-day reminders, each alert awaited, then the minutes refresh.
    base::Future<void> minuteTick();

    // What the main screen's controls do. None of them waits; a failure reaches the
    // console only.
    // "Ссылка": the issue's page in the browser.
    void openIssuePage(const std::string& key);
    // "Скачать приложение": the tracker server's site.
    void openDownloadPage();
    // "Обновить список задач".
    void refreshIssues();

    // Jira: the user's unresolved issues, booking time. A booking goes through the
    // outbox: it completes after its first request has come back, and the outbox keeps it
    // until Jira has it.
    base::Future<nlohmann::json> httpGetMyUnresolvedIssues();
    base::Future<void> httpAddWorklogForCurrentUser(std::string issueKey, std::int64_t seconds);
    // The same for an interval that did not end now.
    base::Future<void> httpAddWorklog(std::string issueKey, std::int64_t seconds,
                                      base::Instant from, base::Instant to);

private:
    // A time away that ended, and the task it was asked about: the one that ran then.
    struct Question {
        std::string issueKey;
        away::TimeAway away;
    };

    void loadSettings(const settings::SettingsStore& store);
    // Ends the running interval at `until` (now, or when the user may have left), books
    // it and begins one of `key`.
    void switchTask(std::string key, base::Instant until);
    // Books `from` to `to` on the task, through the outbox, unless it is under a minute.
    void bookInterval(const std::string& issueKey, base::Instant from, base::Instant to);

    // Time away from the computer (main_screen_state_away.cpp): what the system, the idle
    // detector and the clocks say, and the question when the user is back.
    void watchTimeAway();
    void onSessionChanged(const away::SessionChange& change);
    void onIdleChanged(const system_idle::IdleChange& change);
    void checkClocks();
    // What an event ended, if anything; the checkpoints never pass where the user may
    // have left.
    void settle(std::optional<away::TimeAway> ended);
    void cameBack(const away::TimeAway& away);
    base::Future<void> askAboutTimeAway();
    // The tracker ends: what was not answered is not booked, and the console says so.
    void endTimeAway(base::Instant now);
    std::string describe(const away::TimeAway& away) const;
    // The running task's interval on disk, so that a crash loses at most a minute of it;
    // checkpointed up to `reachedAt` already, when it is known to have run that far.
    void trackRunningInterval(std::optional<base::Instant> reachedAt = std::nullopt);
    // Books the running task up to `until` and leaves no interval running.
    void bookRunningInterval(base::Instant until);
    void rebuildIssueRows();

    AppServices _services;
    TrackerFields _fields;
    reporting::TrackerReporter _reporter;
    base::Timer _minuteTimer;
    base::Timer _hourlyTimer;
    away::AwayState _away{std::chrono::minutes(10)};
    std::deque<Question> _questions;
    bool _asking = false;
    bool _ending = false;
    base::Subscription _sessionSubscription;
    base::Subscription _idleSubscription;
    // Dropped in dispose, so that nothing already on its way reaches a disposed tracker.
    base::Subscription _bookingsSubscription;
};

}  // namespace kestro::app::tracker
