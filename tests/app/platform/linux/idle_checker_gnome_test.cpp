// The idle time under GNOME on Wayland: the checker against a real GNOME Shell, headless
// (tests/support/with_gnome_shell.sh), whose Mutter tells it through its idle monitor, with
// input made through Mutter's remote desktop, and the shell killed under it and started
// again.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/linux/idle_checker_chain.h"
#include "app/system_idle/system_idle_checker.h"
#include "base/qt_clock.h"
#include "tests/support/console_capture.h"
#include "tests/support/counting_clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/idle_checker_fixture.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;
using app::system_idle::IdleChange;

const QString kMonitor = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kRemoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

// Input as a remote desktop makes it: Mutter takes it for the user's own. The session
// lives as long as the connection that made it, the test's own.
class RemoteInput {
public:
    RemoteInput() {
        const QDBusMessage made = call(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                       QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
                                       QStringLiteral("CreateSession"), {});
        if (made.type() != QDBusMessage::ReplyMessage || made.arguments().isEmpty()) {
            _why = made.errorMessage().toStdString();
            return;
        }
        _session = made.arguments().value(0).value<QDBusObjectPath>().path();
        const QDBusMessage started = session(QStringLiteral("Start"), {});
        if (started.type() != QDBusMessage::ReplyMessage) {
            _why = started.errorMessage().toStdString();
            _session.clear();
        }
    }
    ~RemoteInput() {
        if (!_session.isEmpty()) {
            session(QStringLiteral("Stop"), {});
        }
    }
    RemoteInput(const RemoteInput&) = delete;
    RemoteInput& operator=(const RemoteInput&) = delete;

    bool ready() const { return !_session.isEmpty(); }
    const std::string& why() const { return _why; }

    bool movePointer() {
        return session(QStringLiteral("NotifyPointerMotionRelative"), {3.0, 0.0}).type() ==
               QDBusMessage::ReplyMessage;
    }
    bool pressShift() {
        // evdev's left shift, down and up.
        return session(QStringLiteral("NotifyKeyboardKeycode"), {42u, true}).type() ==
                   QDBusMessage::ReplyMessage &&
               session(QStringLiteral("NotifyKeyboardKeycode"), {42u, false}).type() ==
                   QDBusMessage::ReplyMessage;
    }

private:
    static QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(kRemoteDesktop, path, interface, method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    }
    QDBusMessage session(const QString& method, const QVariantList& arguments) {
        return call(_session, QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), method,
                    arguments);
    }

    QString _session;
    std::string _why;
};

class IdleCheckerGnomeTest : public test::IdleCheckerFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            << "run under tests/support/with_private_buses.sh tests/support/with_gnome_shell.sh";
        ASSERT_TRUE(monitorOwned());
    }
    void TearDown() override {
        if (_shell) {
            _shell->terminate();
            if (!_shell->waitForFinished(5000)) {
                _shell->kill();
                _shell->waitForFinished(3000);
            }
        }
    }

    static bool monitorOwned() {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(kMonitor);
    }

    // What the checker published, as it came.

    // A shell of the test's own, as the wrapper started the first, on the same buses and
    // folders.
    void startShell() {
        _shell = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        _shell->setProcessEnvironment(environment);
        _shell->setStandardOutputFile(QProcess::nullDevice());
        _shell->setStandardErrorFile(QProcess::nullDevice());
        _shell->start(QStringLiteral("gnome-shell"),
                      {QStringLiteral("--headless"), QStringLiteral("--wayland"),
                       QStringLiteral("--virtual-monitor"), QStringLiteral("1280x800"),
                       QStringLiteral("--no-x11")});
        ASSERT_TRUE(_shell->waitForStarted());
    }

private:
    std::unique_ptr<QProcess> _shell;
};

// Mutter's watches wake the checker as the idle time passes the threshold and at the next
// input, with no timer of its own; each change says when the last input was.
TEST_F(IdleCheckerGnomeTest, GnomesIdleMonitorIsChosenAndFollowsTheUsersInput) {
    RemoteInput input;
    ASSERT_TRUE(input.ready()) << "Mutter's remote desktop: " << input.why();
    test::CountingClock counting(clock);
    app::platform::SystemIdleCheckerWayland checker(counting, QDBusConnection::sessionBus());
    follow(checker);

    ASSERT_TRUE(input.movePointer());
    const base::Instant moved = clock.nowUtc();
    auto initialized = checker.initialize(1);
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    ASSERT_FALSE(initialized.hasError());
    EXPECT_EQ(said("Idle time from GNOME's idle monitor"), 1)
        << ::testing::PrintToString(console.lines());
    test::spinFor(700);
    EXPECT_TRUE(changes.empty()) << "idle before 1 s without input";
    ASSERT_TRUE(test::spinUntil([&] { return !changes.empty(); }, 3000));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].idle);
    EXPECT_LT(std::chrono::abs(changes[0].lastInputAt - moved), 300ms);

    // Each way of input ends it, and the watches stay armed for the next idle period.
    struct Case {
        const char* name;
        bool (RemoteInput::*make)();
    };
    const Case cases[] = {{"the keyboard", &RemoteInput::pressShift},
                          {"the pointer", &RemoteInput::movePointer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = changes.size();
        ASSERT_TRUE((input.*c.make)());
        const base::Instant made = clock.nowUtc();
        ASSERT_TRUE(test::spinUntil([&] { return changes.size() == before + 1; }, 2000));
        EXPECT_FALSE(changes.back().idle);
        EXPECT_LT(std::chrono::abs(changes.back().lastInputAt - made), 300ms);
        ASSERT_TRUE(test::spinUntil([&] { return changes.size() == before + 2; }, 3000));
        EXPECT_TRUE(changes.back().idle);
        EXPECT_LT(std::chrono::abs(changes.back().lastInputAt - made), 300ms);
    }
    EXPECT_EQ(counting.timersStarted, 0);
    EXPECT_EQ(said("Idle time"), 1) << ::testing::PrintToString(console.lines());
}

// The shell ends under the checker (as a crash ends it) and a new one starts: the user
// counts as active meanwhile, the console says so once, and the new Mutter is asked once it
// is there.
TEST_F(IdleCheckerGnomeTest, AShellThatGoesIsLostOnceAndTheNextOneIsRead) {
    app::platform::SystemIdleCheckerWayland checker(clock, QDBusConnection::sessionBus());
    follow(checker);
    auto initialized = checker.initialize(1);
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    ASSERT_TRUE(test::spinUntil([&] { return !changes.empty(); }, 4000));
    ASSERT_TRUE(changes.back().idle);
    const base::Instant lastInput = changes.back().lastInputAt;

    const uint shell = QDBusConnection::sessionBus().interface()->servicePid(kMonitor);
    ASSERT_GT(shell, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(shell), SIGKILL), 0);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return said("Idle time cannot be read any more (GNOME's idle monitor went away)") == 1;
        },
        5000))
        << ::testing::PrintToString(console.lines());
    // Published at the next turn of the loop, after the console line.
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() >= 2; }, 1000));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[1].idle);
    EXPECT_EQ(changes[1].lastInputAt, lastInput) << "nothing is known of the input since";
    test::spinFor(6000);  // a reopen that finds no shell says nothing more
    EXPECT_EQ(said("Idle time cannot be read"), 1) << ::testing::PrintToString(console.lines());
    EXPECT_EQ(said("Idle time can be read again"), 0);
    EXPECT_EQ(changes.size(), 2u);

    startShell();
    ASSERT_TRUE(test::spinUntil([&] { return said("Idle time can be read again") == 1; }, 30000))
        << ::testing::PrintToString(console.lines());
    // The same way as before, so it is not named again.
    EXPECT_EQ(said("Idle time from GNOME's idle monitor"), 1)
        << ::testing::PrintToString(console.lines());
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 3; }, 4000));
    EXPECT_TRUE(changes[2].idle);
}

}  // namespace
}  // namespace kestro
