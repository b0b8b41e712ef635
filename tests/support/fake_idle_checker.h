#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "app/system_idle/system_idle_checker.h"

namespace kestro::test {

// The platform's two idle readings, set by the test: a millisecond counter now and at
// the last input. It can also be made a platform that cannot tell idle time, from the
// start or from a read on (a server that goes away).
class FakeIdleChecker final : public app::system_idle::SystemIdleChecker {
public:
    using SystemIdleChecker::SystemIdleChecker;

    std::uint32_t now = 100'000;
    std::uint32_t lastInput = 100'000;
    std::optional<std::string> unreadable;
    // The next read finds the platform gone, for this reason.
    std::optional<std::string> goneAway;
    int opens = 0;
    int reads = 0;
    // A platform that says itself when the state may change (as XSync's alarms do): it is
    // never polled, and the test says when with tell().
    bool watches = false;
    std::vector<std::uint32_t> watchedThresholds;

    void tell() { changed({now, lastInput}); }
    // The platform found gone outside a read, as a watching one does.
    void goAway(const std::string& why) { lost(why); }
    // Runs before each read, for a test whose readings follow its clock.
    std::function<void(FakeIdleChecker&)> beforeRead;

protected:
    bool watch(std::uint32_t thresholdMilliseconds) override {
        if (!watches) {
            return false;
        }
        watchedThresholds.push_back(thresholdMilliseconds);
        tell();
        return true;
    }
    std::optional<std::string> open() override {
        ++opens;
        return unreadable;
    }
    Readings read() override {
        ++reads;
        if (goneAway) {
            lost(*std::exchange(goneAway, std::nullopt));
            return {0, 0};
        }
        if (beforeRead) {
            beforeRead(*this);
        }
        return {now, lastInput};
    }
};

}  // namespace kestro::test
