#include "app/active_window/active_window_observer.h"

#include <chrono>
#include <memory>
#include <utility>

#include "base/console.h"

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
        // The next tick asks again.
        WindowUnreadable unreadable = WindowUnreadable::of(failure);
        if (unreadable != _lastFailure) {
            _lastFailure = unreadable;
            if (unreadable.expected()) {
                base::consoleLine(cannotReadLine(unreadable));
            } else {
                base::reportUnhandledError(failure);
            }
        }
        _controller.add(std::move(unreadable));
        co_return;
    }
    if (std::exchange(_lastFailure, std::nullopt)) {
        base::consoleLine(kReadAgainLine);
    }
    _controller.add(std::move(info));
}

base::Subscription ActiveWindowObserver::listen(
    std::function<void(const std::optional<ActiveWindowInfo>&)> onWindow,
    std::function<void(const std::optional<WindowUnreadable>&)> onUnreadable) {
    // The chain's memory of the last window it passed (nothing passed yet), and of the
    // failure it told.
    struct Memory {
        std::optional<std::optional<ActiveWindowInfo>> window;
        std::optional<WindowUnreadable> failure;
    };
    auto last = std::make_shared<Memory>();
    return _controller.listen([this, last, onWindow = std::move(onWindow),
                               onUnreadable = std::move(onUnreadable)](const Look& look) {
        if (const auto* unreadable = std::get_if<WindowUnreadable>(&look)) {
            last->window.reset();
            if (last->failure != *unreadable) {
                last->failure = *unreadable;
                if (onUnreadable) {
                    onUnreadable(*unreadable);
                }
            }
            return;
        }
        if (std::exchange(last->failure, std::nullopt) && onUnreadable) {
            onUnreadable(std::nullopt);
        }
        const auto& info = std::get<std::optional<ActiveWindowInfo>>(look);
        if (!_testFilter(info) || (last->window.has_value() && *last->window == info)) {
            return;
        }
        last->window = info;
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
