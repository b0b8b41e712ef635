#pragma once

#include <memory>

#include "app/system_idle/system_idle_checker.h"

namespace kestro::app::system_idle {

// The idle detector of the process: more than 10 seconds without keyboard or mouse input
// is idle. Made once by the application's entry point with the checker of the platform it
// runs on (platform::makeIdleChecker), and shared by every tracker.
class SystemIdle {
public:
    static constexpr int kIdleThresholdSeconds = 10;

    explicit SystemIdle(std::unique_ptr<SystemIdleChecker> checker)
        : _systemIdleChecker(std::move(checker)) {}

    base::Future<void> initialize() {
        return _systemIdleChecker->initialize(kIdleThresholdSeconds);
    }
    base::Broadcast<bool>& onIdleStateChanged() { return _systemIdleChecker->onIdleStateChanged(); }
    base::Broadcast<IdleChange>& onIdleChanged() { return _systemIdleChecker->onIdleChanged(); }

private:
    std::unique_ptr<SystemIdleChecker> _systemIdleChecker;
};

}  // namespace kestro::app::system_idle
