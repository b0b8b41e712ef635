// The X11 halves of activity sensing on a real X server with a window manager: the
// active-window provider follows the window the user works in, and the idle checker
// follows the user's input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/platform/idle.h"
#include "app/platform/linux/idle_checker_x11.h"
#include "app/reporting/reporting_rules.h"
#include "app/system_idle/system_idle.h"
#include "tests/support/active_window_provider.h"
#include "tests/support/console_capture.h"
#include "tests/support/counting_clock.h"
#include "tests/support/event_loop.h"
#include "tests/support/x11_client.h"

namespace kestro {
namespace {

using namespace std::chrono_literals;

// Environment variables set for the life of a scope, restored after it.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<const char*, const char*>>& set) {
        for (const auto& [name, value] : set) {
            _saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                          ? std::optional<QByteArray>(qgetenv(name))
                                          : std::nullopt);
            qputenv(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : _saved) {
            if (value) {
                qputenv(name, *value);
            } else {
                qunsetenv(name);
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> _saved;
};

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

class DesktopX11Test : public test::ActiveWindowProviderTest {
protected:
    void TearDown() override {
        for (QProcess* program : programs) {
            program->kill();
            program->waitForFinished(3000);
            delete program;
        }
    }

    void startProgram(const QString& program, const QStringList& arguments) {
        auto* process = new QProcess;
        process->start(program, arguments);
        ASSERT_TRUE(process->waitForStarted(5000));
        programs.push_back(process);
    }

    std::vector<QProcess*> programs;
};

TEST_F(DesktopX11Test, ProviderReportsTheActiveWindowAndFollowsASwitch) {
    QWidget own;
    own.setWindowTitle(QStringLiteral("Отчёт за квартал — Редактор"));
    own.resize(300, 200);
    own.show();
    ASSERT_TRUE(run(
        QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
         QStringLiteral("квартал"), QStringLiteral("windowactivate"), QStringLiteral("--sync")}));
    const auto mine = windowWhen(
        [](const auto& info) { return info.title.find("квартал") != std::string::npos; });
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ(mine->title, "Отчёт за квартал — Редактор");
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    EXPECT_EQ(mine->bundleId, std::optional<std::string>(self.toStdString()));
    EXPECT_EQ(mine->appName,
              std::optional<std::string>(QFileInfo(self).completeBaseName().toStdString()));

    // The window stays active and changes its title, and then says it only in WM_NAME: each
    // read asks again about the window the last one found, and is told what holds now.
    own.setWindowTitle(QStringLiteral("Отчёт за год — Редактор"));
    const auto retitled =
        windowWhen([](const auto& info) { return info.title == "Отчёт за год — Редактор"; });
    ASSERT_TRUE(retitled.has_value());
    EXPECT_EQ(retitled->title, "Отчёт за год — Редактор");
    EXPECT_EQ(retitled->appName, mine->appName);
    test::X11Client client;
    ASSERT_TRUE(client.connected());
    const auto ownWindow = static_cast<std::uint32_t>(own.winId());
    client.remove(ownWindow, "_NET_WM_NAME");
    client.setBytes(ownWindow, "WM_NAME", "STRING", "Caf\xe9 du matin");
    const auto legacy = windowWhen([](const auto& info) { return info.title == "Café du matin"; });
    ASSERT_TRUE(legacy.has_value());
    EXPECT_EQ(legacy->title, "Café du matin");
    EXPECT_EQ(legacy->bundleId, mine->bundleId);

    startProgram(
        QStringLiteral("xmessage"),
        {QStringLiteral("-title"), QStringLiteral("Second window"), QStringLiteral("switch here")});
    ASSERT_TRUE(run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                     QStringLiteral("Second window"), QStringLiteral("windowactivate"),
                     QStringLiteral("--sync")}));
    const auto other = windowWhen([](const auto& info) { return info.title == "Second window"; });
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->title, "Second window");
    EXPECT_EQ(other->appName, std::optional<std::string>("xmessage"));
    EXPECT_EQ(
        other->bundleId,
        std::optional<std::string>(
            QFileInfo(QStringLiteral("/usr/bin/xmessage")).canonicalFilePath().toStdString()));
}

// Windows that do not say plainly who made them or what they are called, each of a real
// program: the provider names the process the X server knows, the file it was started
// from, and the title in whichever encoding it came, so that the reporting rules see it.
TEST_F(DesktopX11Test, ProviderNamesTheRealProgramAndReadsEveryEncodingOfTheTitle) {
    const QString xmessage = QFileInfo(QStringLiteral("/usr/bin/xmessage")).canonicalFilePath();
    QTemporaryDir programs;
    ASSERT_TRUE(programs.isValid());
    const QString copy =
        QFileInfo(programs.path()).canonicalFilePath() + QStringLiteral("/xmessage-upgraded");
    ASSERT_TRUE(QFile::copy(xmessage, copy));
    test::X11Client client;
    ASSERT_TRUE(client.connected());
    const auto xprop = [](const QString& window, const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xprop"),
                      QStringList{QStringLiteral("-id"), window} + arguments);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    };
    const auto setName = [&](const char* format, const char* title) {
        return [=](const QString& window) {
            return xprop(window, {QStringLiteral("-remove"), QStringLiteral("_NET_WM_NAME")}) &&
                   xprop(window, {QStringLiteral("-f"), QStringLiteral("WM_NAME"),
                                  QString::fromLatin1(format), QStringLiteral("-set"),
                                  QStringLiteral("WM_NAME"), QString::fromUtf8(title)});
        };
    };
    struct Case {
        const char* name;
        QString program;
        std::function<bool(const QString& window)> change;
        std::optional<std::string> title;  // none: the one it was started with
        QString exe;
        bool reported;
    };
    const Case cases[] = {
        {"a _NET_WM_PID that names another process", xmessage,
         [&](const QString& window) {
             return xprop(window, {QStringLiteral("-f"), QStringLiteral("_NET_WM_PID"),
                                   QStringLiteral("32c"), QStringLiteral("-set"),
                                   QStringLiteral("_NET_WM_PID"), QStringLiteral("1")});
         },
         std::nullopt, xmessage, true},
        {"a WM_NAME in COMPOUND_TEXT alone", xmessage, setName("8t", "Отчёт vinor_ Ελλάδα"),
         "Отчёт vinor_ Ελλάδα", xmessage, false},
        {"a WM_NAME in UTF8_STRING alone", xmessage, setName("8u", "Сводка — главное main"),
         "Сводка — главное main", xmessage, false},
        {"a WM_NAME in Latin-1 alone", xmessage,
         [&](const QString& window) {
             client.remove(window.toUInt(nullptr, 0), "_NET_WM_NAME");
             client.setBytes(window.toUInt(nullptr, 0), "WM_NAME", "STRING", "Caf\xe9 cr\xe8me");
             return true;
         },
         "Café crème", xmessage, true},
        {"a _NET_WM_NAME that is not UTF-8", xmessage,
         [&](const QString& window) {
             client.setBytes(window.toUInt(nullptr, 0), "_NET_WM_NAME", "UTF8_STRING",
                             "Bad \xff title");
             return true;
         },
         "Bad \uFFFD title", xmessage, true},
        {"its program's file replaced while it runs (an upgrade)", copy,
         [&](const QString&) {
             return QFile::copy(xmessage, copy + QStringLiteral(".new")) &&
                    std::rename((copy + QStringLiteral(".new")).toLocal8Bit().constData(),
                                copy.toLocal8Bit().constData()) == 0;
         },
         std::nullopt, copy, true},
        {"its program's file removed while it runs", copy,
         [&](const QString&) { return QFile::remove(copy); }, std::nullopt, copy, true},
    };
    const auto filters = app::reporting::reportingFilters();
    int shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString title = QStringLiteral("Case %1").arg(++shown);
        startProgram(c.program, {QStringLiteral("-title"), title, QStringLiteral("case")});
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                      QStringLiteral("^") + title + QStringLiteral("$")});
        ASSERT_TRUE(search.waitForFinished(10000));
        const QString window = QString::fromLatin1(search.readAllStandardOutput()).trimmed();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(c.change(window));
        ASSERT_TRUE(run(QStringLiteral("xdotool"),
                        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}));
        const std::string expectedTitle = c.title.value_or(title.toStdString());
        const auto seen = windowWhen([&](const auto& info) { return info.title == expectedTitle; });
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->title, expectedTitle);
        EXPECT_EQ(seen->bundleId, std::optional<std::string>(c.exe.toStdString()));
        EXPECT_EQ(seen->appName,
                  std::optional<std::string>(QFileInfo(c.exe).fileName().toStdString()));
        EXPECT_EQ(std::all_of(filters.begin(), filters.end(),
                              [&](const auto& passes) { return passes(seen); }),
                  c.reported);
    }
}

// Real input from xdotool, both ways: the server's alarms, where nothing runs on a timer
// meanwhile, and the poll that a server without them needs. Each change says when the
// last input was.
TEST_F(DesktopX11Test, IdleCheckerFollowsTheUsersInput) {
    struct Case {
        const char* name;
        app::platform::X11IdleWay way;
        int timers;
    };
    const Case cases[] = {
        {"by the server's alarms", app::platform::X11IdleWay::eventsWhereOffered, 0},
        {"by a poll", app::platform::X11IdleWay::pollOnly, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CountingClock counting(clock);
        app::system_idle::SystemIdle systemIdle(
            std::make_unique<app::platform::SystemIdleCheckerX11>(counting, c.way));
        std::vector<bool> changes;
        std::vector<app::system_idle::IdleChange> moments;
        auto listening =
            systemIdle.onIdleStateChanged().listen([&](bool idle) { changes.push_back(idle); });
        auto listeningToo = systemIdle.onIdleChanged().listen(
            [&](const app::system_idle::IdleChange& change) { moments.push_back(change); });
        ASSERT_TRUE(run(QStringLiteral("xdotool"),
                        {QStringLiteral("mousemove"), QStringLiteral("10"),
                         QStringLiteral("%1").arg(10 + static_cast<int>(c.way))}));
        const base::Instant moved = clock.nowUtc();
        auto initialized = systemIdle.initialize();
        ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
        ASSERT_FALSE(initialized.hasError());
        test::spinFor(9000);
        EXPECT_TRUE(changes.empty()) << "idle before 10 s without input";
        ASSERT_TRUE(test::spinUntil([&] { return !changes.empty(); }, 4000));
        EXPECT_EQ(changes, std::vector<bool>{true});
        ASSERT_TRUE(
            run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift")}));
        const base::Instant pressed = clock.nowUtc();
        ASSERT_TRUE(test::spinUntil([&] { return changes.size() == 2; }, 3000));
        EXPECT_EQ(changes, (std::vector<bool>{true, false}));
        ASSERT_EQ(moments.size(), 2u);
        EXPECT_LT(std::chrono::abs(moments[0].lastInputAt - moved), 500ms);
        EXPECT_LT(std::chrono::abs(moments[1].lastInputAt - pressed), 1500ms);
        EXPECT_EQ(counting.timersStarted, c.timers);
    }
}

// Sessions where X11 cannot tell what the user does: no display to reach, or a Wayland
// session, whose Xwayland sees only X11 programs (while the test's own X server stands
// ready, so that a reader that asked it anyway would answer). The provider says why every
// time it is asked; the idle checker says once that it cannot tell and publishes nothing.
TEST_F(DesktopX11Test, WhereX11CannotTellBothSayWhyAndMakeNothingUp) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> environment;
        const char* providerSays;
        const char* checkerSays;
    };
    const Case cases[] = {
        {"no server on the display", {{"DISPLAY", ":4093"}}, "no X display", "no X display"},
        {"a Wayland session by its type",
         {{"XDG_SESSION_TYPE", "wayland"}},
         "a Wayland session",
         "a Wayland session"},
        {"a Wayland display beside an X one",
         {{"WAYLAND_DISPLAY", "wayland-0"}},
         "a Wayland session",
         "a Wayland session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment(c.environment);
        test::ConsoleCapture console;
        kestro_active_window_plugin_register(&registrar);  // a provider that never asked X
        for (int ask = 0; ask < 2; ++ask) {
            auto asked = activeWindow.getActiveWindowInfo();
            ASSERT_TRUE(test::spinUntil([&] { return asked.isSettled(); }, 2000));
            ASSERT_TRUE(asked.hasError()) << "ask " << ask << " made up a window";
            try {
                asked.get();
            } catch (const std::exception& e) {
                EXPECT_NE(std::string(e.what()).find(c.providerSays), std::string::npos)
                    << e.what();
            }
        }

        // The X11 checker itself: in a Wayland session the program takes the Wayland
        // session's ways instead (tests/app/platform/linux/idle_checker_*_test.cpp).
        app::system_idle::SystemIdle systemIdle(
            std::make_unique<app::platform::SystemIdleCheckerX11>(clock));
        std::vector<bool> changes;
        auto listening =
            systemIdle.onIdleStateChanged().listen([&](bool idle) { changes.push_back(idle); });
        auto initialized = systemIdle.initialize();
        ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
        EXPECT_FALSE(initialized.hasError());
        auto again = systemIdle.initialize();
        ASSERT_TRUE(test::spinUntil([&] { return again.isSettled(); }));
        test::spinFor(1500);

        EXPECT_TRUE(changes.empty());
        const auto lines = console.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.starts_with("Idle time cannot be read here (" +
                                                            std::string(c.checkerSays)) &&
                                           line.ends_with("); the reports say the user is active");
                                }),
                  1)
            << ::testing::PrintToString(lines);
    }
}

// The X server ends under both readers (as a crash or a log-out ends it) and a new one
// starts on the same display: neither ends the process, both say they cannot tell
// meanwhile, and both read the new server once it answers. The server is a second one
// of the test's own, so that the test's windows live on.
TEST_F(DesktopX11Test, BothReadersSurviveAnXServerThatGoesAndReadTheNextOne) {
    test::PrivateXServer server;
    ASSERT_TRUE(server.start());
    ScopedEnvironment environment(
        std::vector<std::pair<const char*, const char*>>{{"DISPLAY", server.display()}});
    kestro_active_window_plugin_register(&registrar);  // a provider that reads that server
    test::ConsoleCapture console;
    const auto said = [&](const std::string& start) {
        const auto lines = console.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.starts_with(start); });
    };
    const auto providerSays = [&]() -> std::string {
        auto asked = activeWindow.getActiveWindowInfo();
        if (!test::spinUntil([&] { return asked.isSettled(); }, 2000)) {
            return "no answer";
        }
        try {
            const auto window = asked.get();
            return "window " + (window ? window->title : std::string("none"));
        } catch (const std::exception& e) {
            return e.what();
        }
    };
    // A window that a window manager would name active, with the title it would show.
    const auto showActive = [](const char* title) {
        auto client = std::make_unique<test::X11Client>();
        const xcb_window_t window = client->makeWindow();
        client->setBytes(window, "_NET_WM_NAME", "UTF8_STRING", title);
        client->setCard32(client->root(), "_NET_ACTIVE_WINDOW", "WINDOW", window);
        return client;
    };

    app::system_idle::SystemIdle systemIdle(app::platform::makeIdleChecker(clock));
    std::vector<bool> changes;
    auto listening =
        systemIdle.onIdleStateChanged().listen([&](bool idle) { changes.push_back(idle); });
    auto initialized = systemIdle.initialize();
    ASSERT_TRUE(test::spinUntil([&] { return initialized.isSettled(); }));
    {
        const auto before = showActive("Перед концом");
        EXPECT_EQ(providerSays(), "window Перед концом");
        test::spinFor(1200);  // the checker reads the server meanwhile
        server.kill();
    }

    EXPECT_NE(providerSays().find("the X server went away"), std::string::npos);
    ASSERT_TRUE(test::spinUntil(
        [&] { return said("Idle time cannot be read any more (the X server went away)") == 1; },
        3000))
        << ::testing::PrintToString(console.lines());
    EXPECT_NE(providerSays().find("no X display"), std::string::npos);
    test::spinFor(6000);  // retries that find no server say nothing more
    EXPECT_EQ(said("Idle time cannot be read"), 1) << ::testing::PrintToString(console.lines());
    EXPECT_EQ(said("Idle time can be read again"), 0);

    ASSERT_TRUE(server.start());
    const auto after = showActive("После начала");
    const auto back = windowWhen([](const auto& info) { return info.title == "После начала"; });
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->title, "После начала");
    ASSERT_TRUE(test::spinUntil([&] { return said("Idle time can be read again") == 1; },
                                int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        app::system_idle::SystemIdleChecker::kReopenEvery)
                                        .count()) +
                                    2000));
    EXPECT_TRUE(changes.empty()) << "idle before the new server saw 10 s without input";
    // Nobody types on the new server: its idle time passes 10 s and is read.
    ASSERT_TRUE(test::spinUntil([&] { return !changes.empty(); }, 13000));
    EXPECT_EQ(changes, std::vector<bool>{true});
}

}  // namespace
}  // namespace kestro
