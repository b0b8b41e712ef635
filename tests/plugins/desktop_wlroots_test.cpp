// The foreground window under a wlroots compositor: the reader against a real sway,
// headless (tests/support/with_sway.sh), with real native Wayland windows of foot, each
// with an application id of its own, focused in turn with swaymsg as a user's keys would.
#include "plugins/active_window/foreground_window_wlroots.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/event_loop.h"
#include "tests/support/foot_window.h"
#include "tests/support/foreground_reading.h"

namespace kestro {
namespace {

using plugins::ForegroundWindow;
using test::describe;
using test::FootWindow;
using test::nameOf;
using test::Reading;
using test::readTitled;
using test::readWhen;
using test::reasonOf;
using test::titleOf;

// Runs one swaymsg command and tells whether it ended with status 0 within 10 seconds. Its output
// is thrown away and its errors are shown with the test's own.
bool swaymsg(const QString& command) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("swaymsg"), {command});
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Builds sway's criteria for the window of that application id, such as
// [app_id="org.kestro.Notes"] focus, with the id put inside the quotes as it is.
bool focus(const QString& appId) {
    return swaymsg(QStringLiteral("[app_id=\"%1\"] focus").arg(appId));
}

class DesktopWlrootsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // KESTRO_START_SWAY is also what a test runs to start sway again after it ends.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("KESTRO_START_SWAY"))
            << "run under tests/support/with_sway.sh";
    }
};

TEST_F(DesktopWlrootsTest, NamesTheActivatedApplicationAsTheFocusMoves) {
    const auto reader = plugins::makeWlrootsForegroundWindowReader();
    // A null reader means the compositor lacks the foreign toplevel protocol, and nothing after
    // this could run.
    ASSERT_NE(reader, nullptr) << "sway offers no zwlr_foreign_toplevel_manager_v1";
    FootWindow notes(QStringLiteral("kestro notes"), {QStringLiteral("--app-id=org.kestro.Notes")});
    ASSERT_EQ(titleOf(readTitled(*reader, "kestro notes")), "kestro notes");
    // Some programs give their desktop entry's file name, extension and all.
    FootWindow terminal(QStringLiteral("kestro terminal"),
                        {QStringLiteral("--app-id=kestro-terminal.desktop")});
    ASSERT_EQ(titleOf(readTitled(*reader, "kestro terminal")), "kestro terminal");

    // focused is the app id handed to swaymsg; name is what the reader must give. The two differ
    // only where the id ends in .desktop: kestro-terminal.desktop is named kestro-terminal. The
    // third row moves the focus back to the first window.
    const struct Case {
        QString focused;
        std::string title;
        std::string name;
    } cases[] = {
        {QStringLiteral("org.kestro.Notes"), "kestro notes", "org.kestro.Notes"},
        {QStringLiteral("kestro-terminal.desktop"), "kestro terminal", "kestro-terminal"},
        {QStringLiteral("org.kestro.Notes"), "kestro notes", "org.kestro.Notes"},
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.focused.toStdString());
        // A failing swaymsg stops the test before its reading.
        ASSERT_TRUE(focus(step.focused));
        const Reading reading = readTitled(*reader, step.title);
        ASSERT_EQ(titleOf(reading), step.title) << describe(reading);
        EXPECT_EQ(nameOf(reading), step.name) << describe(reading);
        // No process is told on Wayland: no file is made up.
        EXPECT_EQ(std::get<ForegroundWindow>(reading).exe, std::nullopt) << describe(reading);
    }
}

TEST_F(DesktopWlrootsTest, AChangedTitleComesThroughAsTheRulesThatHideByTitleNeed) {
    const auto reader = plugins::makeWlrootsForegroundWindowReader();
    ASSERT_NE(reader, nullptr);
    FootWindow window(QStringLiteral("kestro draft"), {QStringLiteral("--app-id=kestro.Draft")});
    ASSERT_EQ(titleOf(readTitled(*reader, "kestro draft")), "kestro draft");
    // Each literal is copied into a std::string, so title compares with the reading's title as a
    // string.
    for (const std::string title : {"Отчёт vinor_ draft", "main - kestro"}) {
        SCOPED_TRACE(title);
        // The window and its app id stay the same, so the name must stay kestro.Draft while the
        // title follows.
        window.retitle(title);
        const Reading reading = readTitled(*reader, title);
        EXPECT_EQ(titleOf(reading), title) << describe(reading);
        EXPECT_EQ(nameOf(reading), "kestro.Draft") << describe(reading);
    }
}

// A second window, opened in a block, takes the focus and is closed at the end of the block.
TEST_F(DesktopWlrootsTest, AClosedWindowGivesWayToTheOneActivatedNext) {
    const auto reader = plugins::makeWlrootsForegroundWindowReader();
    ASSERT_NE(reader, nullptr);
    FootWindow stays(QStringLiteral("kestro stays"), {QStringLiteral("--app-id=kestro.Stays")});
    ASSERT_EQ(titleOf(readTitled(*reader, "kestro stays")), "kestro stays");
    {
        FootWindow closes(QStringLiteral("kestro closes"),
                          {QStringLiteral("--app-id=kestro.Closes")});
        const Reading reading = readTitled(*reader, "kestro closes");
        ASSERT_EQ(nameOf(reading), "kestro.Closes") << describe(reading);
    }
    // Sway gives the focus back to the window that stays; until it does, the closed one is
    // not named.
    const Reading reading =
        readWhen(*reader, [](const Reading& r) { return titleOf(r) != "kestro closes"; });
    EXPECT_EQ(titleOf(reading), "kestro stays") << describe(reading);
    EXPECT_EQ(nameOf(reading), "kestro.Stays") << describe(reading);
}

TEST_F(DesktopWlrootsTest, ACompositorThatEndsCannotTellAndOneThatComesBackIsRead) {
    const auto reader = plugins::makeWlrootsForegroundWindowReader();
    ASSERT_NE(reader, nullptr);
    {
        FootWindow before(QStringLiteral("kestro before"),
                          {QStringLiteral("--app-id=kestro.Before")});
        ASSERT_EQ(titleOf(readTitled(*reader, "kestro before")), "kestro before");
        // Sway ends before it answers.
        swaymsg(QStringLiteral("exit"));
        const Reading gone =
            readWhen(*reader, [](const Reading& r) { return reasonOf(r).has_value(); });
        ASSERT_TRUE(reasonOf(gone)) << describe(gone);
        EXPECT_NE(reasonOf(gone)->find("does not answer"), std::string::npos) << *reasonOf(gone);
        // Asked again and again while nobody is there: still no window, nothing stale.
        for (int i = 0; i < 5; ++i) {
            test::spinFor(20);
            // Equal optionals mean each read still carries a reason, with the same text as the
            // first.
            EXPECT_EQ(reasonOf(reader->read()), reasonOf(gone)) << i;
        }
    }
    // The window before was closed with its block while sway was down; the same reader then reads
    // the new sway's window.
    ASSERT_EQ(QProcess::execute(qEnvironmentVariable("KESTRO_START_SWAY"), {}), 0);
    FootWindow after(QStringLiteral("kestro after"), {QStringLiteral("--app-id=kestro.After")});
    const Reading reading = readTitled(*reader, "kestro after");
    EXPECT_EQ(titleOf(reading), "kestro after") << describe(reading);
    EXPECT_EQ(nameOf(reading), "kestro.After") << describe(reading);
}

// For each desktop name, forThisPlatform must choose the reader that reads sway, seen here from
// the window's app id given as its name.
TEST_F(DesktopWlrootsTest, AWaylandSessionOfSwayIsReadThroughItsCompositor) {
    // Also where the desktop's name says KDE, as long as no KWin is on the bus.
    for (const char* desktop : {"sway", "KDE"}) {
        SCOPED_TRACE(desktop);
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        // A new reader each round, ended with the round, like the window.
        const auto reader = plugins::ForegroundWindowReader::forThisPlatform();
        FootWindow window(QStringLiteral("kestro chosen"),
                          {QStringLiteral("--app-id=kestro.Chosen")});
        const Reading reading = readTitled(*reader, "kestro chosen");
        EXPECT_EQ(nameOf(reading), "kestro.Chosen") << describe(reading);
    }
    // Both variables are unset again after the loop, so later tests in this process do not see
    // them.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("XDG_SESSION_TYPE");
}

}  // namespace
}  // namespace kestro
