#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/active_window/active_window.h"
#include "app/active_window/active_window_filter_generator.h"
#include "app/active_window/active_window_info.h"
#include "app/active_window/window_unreadable.h"
#include "base/broadcast.h"
#include "base/clock.h"
#include "base/lifetime.h"

namespace kestro::app::active_window {

// Looks every 5 seconds at the window in the foreground and hands its description to the
// listeners, leaving out what the filters reject and repeats of the last one handed over;
// a look that finds none tells them why. Polling stops, and queued events are dropped,
// when the observer goes away.
class ActiveWindowObserver {
public:
    ActiveWindowObserver(base::Clock& clock, ActiveWindow& activeWindow);
    ~ActiveWindowObserver();
    ActiveWindowObserver(const ActiveWindowObserver&) = delete;
    ActiveWindowObserver& operator=(const ActiveWindowObserver&) = delete;

    // Read anew for every event: all must keep it. The owner appends to it directly.
    std::vector<WindowPredicate> filters;

    // (Re)starts the 5-second poll; the first look comes one period from now.
    void start();

    // A chain of its own: the filters, then repeats of the last window it passed dropped,
    // then `onWindow`, always later in the event loop. `onUnreadable` hears why a look
    // failed (again only when that changes), and nothing once a look reads again; a window
    // after a failure is new, also the one before it.
    [[nodiscard]] base::Subscription listen(
        std::function<void(const std::optional<ActiveWindowInfo>&)> onWindow,
        std::function<void(const std::optional<WindowUnreadable>&)> onUnreadable = {});

private:
    using Look = std::variant<std::optional<ActiveWindowInfo>, WindowUnreadable>;

    base::Future<void> poll();
    bool _testFilter(const std::optional<ActiveWindowInfo>& info) const;

    base::Clock& _clock;
    ActiveWindow& _activeWindow;
    base::Broadcast<Look> _controller;
    base::Timer _timer;
    // The last failure said on the console: a provider that cannot answer in this
    // session would otherwise say the same every 5 seconds.
    std::optional<WindowUnreadable> _lastFailure;
    base::Lifetime _lifetime;
};

}  // namespace kestro::app::active_window
