// The choice among the ways a Wayland session tells the idle time: which one wins given
// which answers, a session where none answers (no compositor at all, or a real sway, which
// offers no ext-idle-notify: tests/support/with_sway.sh), and the screen saver's
// GetSessionIdleTime, polled, from the stand-in screen saver on the test's own session bus
// (tests/support/with_private_buses.sh, login_stand_in.py).
#include "app/platform/linux/idle_checker_chain.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/idle.h"
#include "base/qt_clock.h"
#include "tests/support/console_capture.h"
#include "tests/support/counting_clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/idle_checker_fixture.h"
#include "tests/support/login_stand_in.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using app::system_idle::IdleChange;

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

class IdleCheckerChainTest : public test::IdleCheckerFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            << "run under tests/support/with_private_buses.sh tests/support/with_sway.sh";
    }

    // The stand-in screen saver on the test's session bus, until stopped.
    void startScreenSaver() {
        saver = std::make_unique<test::LoginStandIn>(QStringList{QStringLiteral("--no-logind")});
        ASSERT_TRUE(saver->ready());
    }
    void stopScreenSaver() {
        saver.reset();
        ASSERT_TRUE(test::spinUntil([] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.ScreenSaver"));
        }));
    }

    std::unique_ptr<test::LoginStandIn> saver;
};

// Neither GNOME's monitor nor a screen saver on the bus, and a compositor without the idle
// notifications or none at all: the program's checker says once, with every way's reason,
// that it cannot tell, and the user stays active.
TEST_F(IdleCheckerChainTest, WhereNoWayAnswersItSaysSoOnceAndTheUserIsActive) {
    QTemporaryDir empty;
    struct Case {
        const char* name;
        std::optional<std::pair<const char*, QByteArray>> environment;
        const char* compositorSays;
    };
    const Case cases[] = {
        {"sway, which offers no ext-idle-notify", std::nullopt,
         "the compositor offers no ext-idle-notify-v1"},
        {"no compositor behind WAYLAND_DISPLAY",
         std::pair{"XDG_RUNTIME_DIR", QFile::encodeName(empty.path())},
         "no Wayland compositor to connect to (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedVariable> variable;
        if (c.environment) {
            variable.emplace(c.environment->first, c.environment->second);
        }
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
                  "provided by any .service files; the compositor's idle notifications "
                  "(ext-idle-notify-v1): " +
                      std::string(c.compositorSays) +
                      "; the screen saver's idle time (org.freedesktop.ScreenSaver): "
                      "/org/freedesktop/ScreenSaver: The name org.freedesktop.ScreenSaver was "
                      "not provided by any .service files; /ScreenSaver: The name "
                      "org.freedesktop.ScreenSaver was not provided by any .service files); "
                      "the reports say the user is active");
    }
}

// A screen saver that answers GetSessionIdleTime, after the two ways before it found
// nothing: polled every second; idle after the threshold, with the last input it told; active
// again at input; lost once when it goes, and read again when one is back.
TEST_F(IdleCheckerChainTest, AScreenSaverThatTellsTheIdleTimeIsPolled) {
    startScreenSaver();
    test::CountingClock counting(clock);
    app::platform::SystemIdleCheckerWayland checker(counting, QDBusConnection::sessionBus());
    follow(checker);
    ASSERT_TRUE(saver->send(QStringLiteral("saver-input 300")));
    const base::Instant input = clock.nowUtc() - 300ms;
    auto initialized = checker.initialize(1);
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    EXPECT_EQ(said("Idle time from the screen saver's idle time (org.freedesktop.ScreenSaver)"), 1)
        << ::testing::PrintToString(console.lines());
    EXPECT_EQ(counting.timersStarted, 1) << "the poll";
    ASSERT_TRUE(test::spinUntil([&] { return !changes.empty(); }, 3000));
    EXPECT_TRUE(changes[0].idle);
    EXPECT_LT(std::chrono::abs(changes[0].lastInputAt - input), 300ms);

    ASSERT_TRUE(saver->send(QStringLiteral("saver-input")));
    const base::Instant pressed = clock.nowUtc();
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 2; }, 2000));
    EXPECT_FALSE(changes[1].idle);
    EXPECT_LT(std::chrono::abs(changes[1].lastInputAt - pressed), 1200ms);

    stopScreenSaver();
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return said(
                       "Idle time cannot be read any more (the screen saver stopped telling the "
                       "idle time: ") == 1;
        },
        2500))
        << ::testing::PrintToString(console.lines());
    test::spinFor(5500);
    EXPECT_EQ(said("Idle time cannot be read"), 1) << ::testing::PrintToString(console.lines());

    startScreenSaver();
    ASSERT_TRUE(saver->send(QStringLiteral("saver-input 5000")));
    ASSERT_TRUE(test::spinUntil([&] { return said("Idle time can be read again") == 1; }, 7000))
        << ::testing::PrintToString(console.lines());
    EXPECT_EQ(said("Idle time from"), 1) << "the same way, not named again";
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 3; }, 2500));
    EXPECT_TRUE(changes[2].idle);
}

}  // namespace
}  // namespace kestro
