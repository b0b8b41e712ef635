#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/active_window/active_window_info.h"
#include "app/app_services.h"
#include "app/navigation/screen_state.h"
#include "base/clock.h"
#include "base/future.h"

namespace kestro::app::tracker {

// The running tracker's fields. The main screen is a function of them.
struct TrackerFields {
    std::string jiraToken;
    std::string startAt = "09:30";
    std::string endAt = "18:30";
    std::string dinnerStartAt = "13:30";
    std::string dinnerEndAt = "14:30";
    bool workStartNotified = false;
    bool workEndNotified = false;
    bool dinnerStartNotified = false;
    bool dinnerEndNotified = false;
    std::string trackerToken;  // empty while not signed in
    std::string email;
    std::string macaddr;
    std::string processName;
    std::string jiraTaskName;  // empty when no task is selected
    bool idleSeen = false;
    bool isIdle = false;
    std::optional<base::Instant> taskStartedAt;  // set by initState before anything reads it
    std::int64_t minutesSinceSave = 0;
    bool isTracking = false;
    std::vector<nlohmann::json> issues;
    bool issuesLoading = true;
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

    // Keeps an observation: false for none and for our own window.
    static bool windowPredicate(const std::optional<active_window::ActiveWindowInfo>& info);
    void onActiveWindow(const std::optional<active_window::ActiveWindowInfo>& info);
    void onIdleStateChanged(bool idle);

private:
    void pingTick();
    void copySettings(const settings::SettingsStore& store);

    AppServices _services;
    TrackerFields _fields;
    base::Timer pingTimer;
    base::Timer minuteTimer;
    base::Timer _hourlyTimer;
};

}  // namespace kestro::app::tracker
