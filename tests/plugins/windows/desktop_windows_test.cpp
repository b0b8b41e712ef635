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

TEST_F(DesktopWindowsTest, IdleCheckerFollowsTheUsersInput) {
    app::system_idle::SystemIdle systemIdle(app::system_idle::SystemIdle::platformChecker(clock));
    std::vector<bool> changes;
    auto listening =
        systemIdle.onIdleStateChanged().listen([&](bool idle) { changes.push_back(idle); });
    PressShift();
    auto initialized = systemIdle.initialize();
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    ASSERT_FALSE(initialized.hasError());
    test::spinFor(9000);
    EXPECT_TRUE(changes.empty()) << "idle before 10 s without input";
    ASSERT_TRUE(test::spinUntil([&] { return !changes.empty(); }, 4000));
    EXPECT_EQ(changes, std::vector<bool>{true});
    PressShift();
    ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 2; }, 3000));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace kestro
