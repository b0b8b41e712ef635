#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/system_idle/system_idle_checker.h"
#include "base/broadcast.h"
#include "base/qt_clock.h"
#include "tests/support/console_capture.h"

namespace kestro::test {

// What the tests of a real desktop's idle checker look at: the changes it publishes, in
// order, and the console lines it says, on the real clock.
class IdleCheckerFixture : public ::testing::Test {
protected:
    void follow(app::system_idle::SystemIdleChecker& checker) {
        _listening = checker.onIdleChanged().listen(
            [this](const app::system_idle::IdleChange& change) { changes.push_back(change); });
    }
    // How many console lines begin so.
    int said(const std::string& start) const {
        const auto lines = console.lines();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.starts_with(start); }));
    }

    base::QtClock clock;
    ConsoleCapture console;
    std::vector<app::system_idle::IdleChange> changes;

private:
    base::Subscription _listening;
};

}  // namespace kestro::test
