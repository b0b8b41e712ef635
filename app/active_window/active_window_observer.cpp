#include "app/active_window/active_window_observer.h"

#include <chrono>
#include <memory>

namespace kestro::app::active_window {

using namespace std::chrono_literals;

namespace {

constexpr base::Microseconds kPollPeriod = 5s;

}  // namespace

ActiveWindowObserver::ActiveWindowObserver(base::Clock& clock, ActiveWindow& activeWindow)
    : _clock(clock), _activeWindow(activeWindow), _controller(clock) {}

ActiveWindowObserver::~ActiveWindowObserver() {
    _lifetime.end();
}

void ActiveWindowObserver::start() {
    _timer = _clock.startTimer(kPollPeriod, base::TimerMode::Periodic, [this] { poll().detach(); });
}

base::Future<void> ActiveWindowObserver::poll() {
    co_await base::bindTo(_lifetime);
    std::optional<ActiveWindowInfo> info;
    std::exception_ptr failure;
    try {
        info = co_await _activeWindow.getActiveWindowInfo();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The tick ends without an event; the next one asks again.
        const std::string text = base::describeError(failure);
        if (text != _lastFailure) {
            _lastFailure = text;
            base::reportUnhandledError(failure);
        }
        co_return;
    }
    _lastFailure.clear();
    _controller.add(std::move(info));
}

base::Subscription ActiveWindowObserver::listen(
    std::function<void(const std::optional<ActiveWindowInfo>&)> onWindow) {
    // The chain's memory of the last event it passed; nothing passed yet.
    auto last = std::make_shared<std::optional<std::optional<ActiveWindowInfo>>>();
    return _controller.listen(
        [this, last, onWindow = std::move(onWindow)](const std::optional<ActiveWindowInfo>& info) {
            if (!_testFilter(info) || (last->has_value() && **last == info)) {
                return;
            }
            *last = info;
            onWindow(info);
        });
}

bool ActiveWindowObserver::_testFilter(const std::optional<ActiveWindowInfo>& info) const {
    for (const WindowPredicate& keep : filters) {
        if (!keep(info)) {
            return false;
        }
    }
    return true;
}

}  // namespace kestro::app::active_window
