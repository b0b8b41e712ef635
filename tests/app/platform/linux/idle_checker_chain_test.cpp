// The choice among the ways a Wayland session tells the idle time: which one wins given
// which answers, and a session where none answers, on the test's own session bus
// (tests/support/with_private_buses.sh).
#include "app/platform/linux/idle_checker_chain.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/idle.h"
#include "base/qt_clock.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_loop.h"

namespace kestro {
namespace {

TEST(ChooseIdleBackend, TheFirstThatAnswersWinsAndTheRestAreNotAsked) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> answers;
        std::optional<std::size_t> chosen;
        std::size_t asked;
        std::string whyNone;
    };
    const std::vector<std::string> names{"GNOME's idle monitor", "idle notifications",
                                         "the screen saver"};
    const Case cases[] = {
        {"the first answers", {std::nullopt, std::nullopt, std::nullopt}, 0, 1, ""},
        {"the second after a refusal", {"not here", std::nullopt, std::nullopt}, 1, 2, ""},
        {"the last after two refusals", {"not here", "no protocol", std::nullopt}, 2, 3, ""},
        {"none answers",
         {"not here", "no protocol", "NotSupported"},
         std::nullopt,
         3,
         "a Wayland session, and none of its ways answers: GNOME's idle monitor: not here; "
         "idle notifications: no protocol; the screen saver: NotSupported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t asked = 0;
        const auto choice = app::platform::chooseIdleBackend(names, [&](std::size_t i) {
            ++asked;
            return c.answers.at(i);
        });
        EXPECT_EQ(choice.chosen, c.chosen);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(choice.whyNone, c.whyNone);
    }
    const auto none = app::platform::chooseIdleBackend({}, [](std::size_t) {
        ADD_FAILURE() << "asked a way that is not there";
        return std::optional<std::string>();
    });
    EXPECT_FALSE(none.chosen);
    EXPECT_EQ(none.whyNone, "a Wayland session, and no way to ask it");
}

// Environment variables set for the life of a scope, restored after it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : _name(name),
          _saved(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (_saved) {
            qputenv(_name, *_saved);
        } else {
            qunsetenv(_name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* _name;
    std::optional<QByteArray> _saved;
};

// No GNOME Shell on the bus: the program's checker says once why it cannot tell, and the
// user stays active.
TEST(IdleCheckerChain, WhereNoWayAnswersItSaysSoOnceAndTheUserIsActive) {
    ScopedVariable wayland("XDG_SESSION_TYPE", "wayland");
    base::QtClock clock;
    test::ConsoleCapture captured;
    // As the program makes it: XDG_SESSION_TYPE says Wayland.
    const auto checker = app::platform::makeIdleChecker(clock);
    std::vector<bool> published;
    auto listening =
        checker->onIdleStateChanged().listen([&](bool idle) { published.push_back(idle); });
    auto initialized = checker->initialize(1);
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    EXPECT_FALSE(initialized.hasError());
    auto again = checker->initialize(1);
    ASSERT_TRUE(test::spinUntil([&] { return again.isSettled(); }));
    test::spinFor(2500);

    EXPECT_TRUE(published.empty());
    const auto lines = captured.lines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0],
              "Idle time cannot be read here (a Wayland session, and none of its ways "
              "answers: GNOME's idle monitor: The name org.gnome.Mutter.IdleMonitor was not "
              "provided by any .service files); the reports say the user is active");
}

}  // namespace
}  // namespace kestro
