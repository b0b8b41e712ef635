#pragma once

#include <functional>
#include <stdexcept>

#include "base/clock.h"
#include "base/lifetime.h"

namespace kestro::app::navigation {

// The state object of a screen: created when its route is put on the stack, started by
// initState, ended by dispose. State updates apply at once and ask for one rebuild of the
// screen at the next frame, however many come before it.
class ScreenState {
public:
    explicit ScreenState(base::Clock& clock) : _clock(clock) {}
    virtual ~ScreenState() = default;

    ScreenState(const ScreenState&) = delete;
    ScreenState& operator=(const ScreenState&) = delete;

    virtual void initState() {}
    // Overrides end by calling this: from then on nothing reaches the state any more.
    virtual void dispose() { _lifetime.end(); }

    bool mounted() const { return _lifetime.alive(); }
    // For what follows the state from outside its screen: alive until dispose, so that
    // it never calls a state that has ended.
    base::LifetimeToken lifetimeToken() const { return _lifetime.token(); }

    // The screen's rebuild, run at the next frame after state updates.
    void setBuildHandler(std::function<void()> build) { _build = std::move(build); }

protected:
    template <typename Change>
    void setState(Change&& change) {
        if (!mounted()) {
            throw std::logic_error("setState called on a disposed screen state");
        }
        // A change that fails half-way still shows what it did change.
        struct RebuildOnExit {
            ScreenState& state;
            ~RebuildOnExit() { state.markNeedsBuild(); }
        } rebuild{*this};
        std::forward<Change>(change)();
    }

    base::Clock& clock() const { return _clock; }
    const base::Lifetime& lifetime() const { return _lifetime; }

private:
    void markNeedsBuild() {
        if (_buildScheduled) {
            return;
        }
        _buildScheduled = true;
        _clock.post([this, alive = _lifetime.token()] {
            if (!alive.alive()) {
                return;
            }
            _buildScheduled = false;
            if (_build) {
                _build();
            }
        });
    }

    base::Clock& _clock;
    std::function<void()> _build;
    bool _buildScheduled = false;
    base::Lifetime _lifetime;
};

}  // namespace kestro::app::navigation
