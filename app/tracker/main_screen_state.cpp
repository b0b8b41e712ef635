// Lifecycle of the tracker: start-up, its periodic timers and dispose.
#include "app/tracker/main_screen_state.h"

#include <chrono>

#include "base/console.h"

namespace kestro::app::tracker {

using namespace std::chrono_literals;

namespace {

constexpr base::Microseconds kMinutePeriod = 60s;
constexpr base::Microseconds kHourlyPeriod = 3600s;

}  // namespace

MainScreenState::MainScreenState(AppServices services)
    : navigation::ScreenState(services.clock),
      _services(services),
      _reporter(
          services, [this] { return _fields.jiraTaskName; },
          [this](const std::function<void()>& change) { setState(change); }) {}

MainScreenState::~MainScreenState() = default;

void MainScreenState::initState() {
    setState([this] {
        _fields.taskStartedAt = clock().nowUtc();
        _fields.bookings = _services.bookings.summary();
    });
    _bookingsSubscription =
        _services.bookings.onChanged().listen([this](const booking::OutboxSummary& summary) {
            setState([&] { _fields.bookings = summary; });
        });
    watchTimeAway();
    loadNewLaunch().detach();
    _hourlyTimer =
        clock().startTimer(kHourlyPeriod, base::TimerMode::Periodic, [this] { hourlyTick(); });
    _minuteTimer = clock().startTimer(kMinutePeriod, base::TimerMode::Periodic,
                                      [this] { minuteTick().detach(); });
}

base::Future<void> MainScreenState::loadNewLaunch() {
    co_await base::bindTo(lifetime());
    settings::SettingsStore* store = co_await _services.settings.obtain();
    // Copies the settings and starts the sign-in, which goes on by itself.
    setState([&] { loadSettings(*store); });
    co_await _reporter.watchActivity();
    base::consoleLine("START NEW TIMER");
    _reporter.startReports();
}

void MainScreenState::loadSettings(const settings::SettingsStore& store) {
    _fields.jiraToken = store.text(settings::kJiraToken);
    _services.bookings.useToken(_fields.jiraToken);
    _fields.startAt = store.text(settings::kStartAt);
    _fields.endAt = store.text(settings::kEndAt);
    _fields.dinnerStartAt = store.text(settings::kDinnerStartAt);
    _fields.dinnerEndAt = store.text(settings::kDinnerEndAt);
    const std::string awayAfter = store.text(settings::kAwayAfterMinutes);
    std::optional<base::Microseconds> threshold = away::parseAwayAfterMinutes(awayAfter);
    if (!threshold) {
        threshold = away::parseAwayAfterMinutes(settings::kAwayAfterMinutes.trackerDefault);
        base::consoleLine(std::string("The setting ") + settings::kAwayAfterMinutes.key + " \"" +
                          awayAfter + "\" is not a whole number of minutes from 0 up; " +
                          settings::kAwayAfterMinutes.trackerDefault + " is used");
    }
    _away.setAwayAfter(*threshold);
    _reporter.signIn(store, _fields.jiraToken);
}

void MainScreenState::dispose() {
    // The window closes, the program is asked to end, or the settings replace this
    // tracker: what the running task has done so far is booked, not dropped.
    _ending = true;
    if (_fields.taskStartedAt) {
        checkClocks();
        const base::Instant now = clock().nowUtc();
        // Up to now, or to when the user left: nobody can be asked about the time since.
        bookRunningInterval(_away.awaySince(now).value_or(now));
        endTimeAway(now);
    }
    _reporter.stop();
    _minuteTimer.cancel();
    _hourlyTimer.cancel();
    _bookingsSubscription.cancel();
    _sessionSubscription.cancel();
    _idleSubscription.cancel();
    navigation::ScreenState::dispose();
}

}  // namespace kestro::app::tracker
