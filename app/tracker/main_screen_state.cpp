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
    setState([this] {
        _fields.taskStartedAt = clock().nowUtc();
        _fields.pendingBookings = _services.bookings.pendingCount();
    });
    _bookingsSubscription =
        _services.bookings.onPendingChanged().listen([this](const std::size_t& pending) {
            setState([&] { _fields.pendingBookings = pending; });
        });
    loadNewLaunch().detach();
    _hourlyTimer = clock().startTimer(kHourlyPeriod, base::TimerMode::Periodic,
                                      [this] { changeJiraTask(_fields.jiraTaskName); });
    _minuteTimer = clock().startTimer(kMinutePeriod, base::TimerMode::Periodic,
                                      [this] { minuteTick().detach(); });
}

base::Future<void> MainScreenState::loadNewLaunch() {
    co_await base::bindTo(lifetime());
    settings::SettingsStore* store = co_await _services.settings.obtain();
    // Copies the settings and starts the sign-in, which goes on by itself.
    setState([&] { loadSettings(*store); });

    const active_window::ActiveWindowFilter vinor{true, active_window::ActiveWindowProperty::title,
                                                  active_window::ActiveWindowFilterType::contains,
                                                  "vinor_"};
    _observer =
        std::make_unique<active_window::ActiveWindowObserver>(clock(), _services.activeWindow);
    _observer->filters.push_back(&MainScreenState::windowPredicate);
    _observer->filters.push_back(active_window::ActiveWindowFilterGenerator().generate(vinor));
    _windowSubscription =
        _observer->listen([this](const std::optional<active_window::ActiveWindowInfo>& info) {
            onActiveWindow(info);
        });
    _observer->start();

    co_await _services.systemIdle.initialize();
    _idleSubscription = _services.systemIdle.onIdleStateChanged().listen(
        [this](const bool& idle) { onIdleStateChanged(idle); });
    base::consoleLine("START NEW TIMER");
    _pingTimer = clock().startTimer(kPingPeriod, base::TimerMode::Periodic, [this] { pingTick(); });
}

void MainScreenState::pingTick() {
    if (_fields.trackerToken.empty()) {
        return;
    }
    // Pings do not wait for each other: a slow reply never holds back the next report.
    ping().detach();
}

base::Future<void> MainScreenState::ping() {
    co_await base::bindTo(lifetime());
    try {
        (void)co_await httpWRKPing();
        base::consoleLine("Ping success");
        // The network is back: bookings that wait for it need not wait for their next try.
        _services.bookings.tryNow();
    } catch (...) {
        base::consoleLine("error");
        base::consoleLine(base::describeError(std::current_exception()));
    }
}

void MainScreenState::dispose() {
    _pingTimer.cancel();
    _minuteTimer.cancel();
    _hourlyTimer.cancel();
    _signInRetryTimer.cancel();
    _windowSubscription.cancel();
    _idleSubscription.cancel();
    _bookingsSubscription.cancel();
    _observer.reset();
    navigation::ScreenState::dispose();
}

}  // namespace kestro::app::tracker
