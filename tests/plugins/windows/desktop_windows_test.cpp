// The Windows halves of activity sensing on Wine's desktop: the active-window provider
// follows the window in the foreground, and the idle checker follows input that goes
// through the system's input queue.
#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QWidget>

#include "app/platform/idle.h"
#include "app/system_idle/system_idle.h"
#include "tests/support/active_window_provider.h"
#include "tests/support/event_loop.h"

namespace kestro {
namespace {

using DesktopWindowsTest = test::ActiveWindowProviderTest;

// Compared as Windows compares paths: without regard to case or separators.
std::string Folded(const QString& path) {
    return QDir::toNativeSeparators(path).toLower().toStdString();
}

TEST_F(DesktopWindowsTest, ProviderReportsTheForegroundWindowAndFollowsASwitch) {
    QWidget own;
    own.setWindowTitle(QStringLiteral("Отчёт за квартал — Редактор"));
    own.resize(300, 200);
    own.show();
    SetForegroundWindow(reinterpret_cast<HWND>(own.winId()));
    const auto mine = windowWhen(
        [](const auto& info) { return info.title.find("квартал") != std::string::npos; });
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ(mine->title, "Отчёт за квартал — Редактор");
    const QString self = QCoreApplication::applicationFilePath();
    ASSERT_TRUE(mine->bundleId.has_value());
    EXPECT_EQ(Folded(QString::fromStdString(*mine->bundleId)), Folded(self));
    // Without a version block the application is named by its file.
    EXPECT_EQ(mine->appName, std::optional<std::string>("desktop_windows_test"));

    // Another program, which names itself in its version block.
    const QString second = QFileInfo(self).dir().filePath(QStringLiteral("second_window.exe"));
    QProcess process;
    process.start(second, {QStringLiteral("Second-window")});
    ASSERT_TRUE(process.waitForStarted(5000));
    const auto other = windowWhen([](const auto& info) { return info.title == "Second-window"; });
    process.kill();
    process.waitForFinished(3000);
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->title, "Second-window");
    EXPECT_EQ(other->appName, std::optional<std::string>("Второе окно"));
    ASSERT_TRUE(other->bundleId.has_value());
    EXPECT_EQ(Folded(QString::fromStdString(*other->bundleId)), Folded(second));
}

void PressShift() {
    INPUT keys[2]{};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_SHIFT;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

// The two readings the checker takes, as milliseconds since the last input. Every input
// counts, not only this test's: a window mapped under the pointer brings a mouse move.
DWORD MillisecondsSinceInput() {
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    const DWORD now = GetTickCount();
    EXPECT_TRUE(GetLastInputInfo(&info));
    return now - info.dwTime;
}

TEST_F(DesktopWindowsTest, IdleCheckerFollowsTheUsersInput) {
    app::system_idle::SystemIdle systemIdle(app::platform::makeIdleChecker(clock));
    struct Change {
        bool idle;
        DWORD sinceInput;  // read when the change arrived
    };
    std::vector<Change> changes;
    auto listening = systemIdle.onIdleStateChanged().listen([&](bool idle) {
        changes.push_back({idle, MillisecondsSinceInput()});
    });
    PressShift();
    ASSERT_LT(MillisecondsSinceInput(), 1000u) << "the key press did not count as input";
    auto initialized = systemIdle.initialize();
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    ASSERT_FALSE(initialized.hasError());

    // Measured against the readings, not against the key press: the checker must say idle
    // within its poll of a second once they show more than 10 s, and never before.
    ASSERT_TRUE(test::spinUntil([] { return MillisecondsSinceInput() > 10'000; }, 60'000))
        << "the desktop counted input all the time";
    ASSERT_TRUE(test::spinUntil([&] { return !changes.empty(); }, 3000))
        << "no change within 3 s of the readings passing 10 s";
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].idle);
    EXPECT_GT(changes[0].sinceInput, 10'000u) << "idle before 10 s without input";

    PressShift();
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 2; }, 3000));
    EXPECT_FALSE(changes[1].idle);
    EXPECT_LT(changes[1].sinceInput, 10'000u);
}

}  // namespace
}  // namespace kestro
