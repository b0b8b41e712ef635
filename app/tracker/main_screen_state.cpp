// Lifecycle of the tracker: start-up, its periodic timers and dispose.
#include "app/tracker/main_screen_state.h"

#include <chrono>

#include "base/console.h"

namespace kestro::app::tracker {

using namespace std::chrono_literals;

namespace {

constexpr base::Microseconds kPingPeriod = 5s;
constexpr base::Microseconds kMinutePeriod = 60s;
constexpr base::Microseconds kHourlyPeriod = 3600s;

}  // namespace

MainScreenState::MainScreenState(AppServices services)
    : navigation::ScreenState(services.clock), _services(services) {}

MainScreenState::~MainScreenState() = default;

void MainScreenState::initState() {
    setState([this] { _fields.taskStartedAt = clock().nowUtc(); });
    loadNewLaunch().detach();
    // The hourly booking and the minute tick join with task switching and the reminders.
    _hourlyTimer = clock().startTimer(kHourlyPeriod, base::TimerMode::Periodic, [] {});
    minuteTimer = clock().startTimer(kMinutePeriod, base::TimerMode::Periodic, [] {});
}

base::Future<void> MainScreenState::loadNewLaunch() {
    co_await base::bindTo(lifetime());
    settings::SettingsStore* store = co_await _services.settings.obtain();
    setState([&] { copySettings(*store); });
    base::consoleLine("START NEW TIMER");
    pingTimer = clock().startTimer(kPingPeriod, base::TimerMode::Periodic, [this] { pingTick(); });
}

void MainScreenState::copySettings(const settings::SettingsStore& store) {
    _fields.jiraToken = store.getText("jiraToken").value_or("");
    _fields.startAt = store.getText("startAt").value_or("09:30");
    _fields.endAt = store.getText("endAt").value_or("18:30");
    _fields.dinnerStartAt = store.getText("dinnerStartAt").value_or("13:30");
    _fields.dinnerEndAt = store.getText("dinnerEndAt").value_or("14:30");
    _fields.macaddr = store.getText("macaddr").value_or("");
}

void MainScreenState::pingTick() {
    if (_fields.trackerToken.empty()) {
        return;
    }
}

void MainScreenState::dispose() {
    pingTimer.cancel();
    minuteTimer.cancel();
    _hourlyTimer.cancel();
    navigation::ScreenState::dispose();
}

}  // namespace kestro::app::tracker
