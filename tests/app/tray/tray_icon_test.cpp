// The tray as the application drives it, offscreen and in virtual time: it follows the
// main screen's tracker through choices made in the window and in its own menu, the
// minute tick and the tracker's replacement, keeps the recent issues for the next run, and
// asks the host to raise or close the window.
#include "app/tray/tray_icon.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <chrono>

#include "app/my_app.h"
#include "app/remote/jira_protocol.h"
#include "app/screens/main_screen.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app::tray {
namespace {

using namespace std::chrono_literals;

std::string issuesReply(int count) {
    nlohmann::json issues = nlohmann::json::array();
    for (int i = 1; i <= count; ++i) {
        issues.push_back({{"key", "KT-" + std::to_string(i)},
                          {"fields", {{"summary", "Задача " + std::to_string(i)}}}});
    }
    return nlohmann::json{{"issues", issues}}.dump();
}

// One run of the application with its tray, past the start screen; `settings` is what the
// settings file holds at the start.
struct TrayRun : test::TrackerHarness {
    explicit TrayRun(const QByteArray& settings = {}) {
        if (!settings.isEmpty()) {
            QFile file(settingsPath);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(settings);
        }
        tray = std::make_unique<TrayIcon>(
            services(), TrayIcon::Host{[this] { ++raised; }, [this] { ++closed; }});
        app = std::make_unique<MyApp>(
            services(),
            [](const QString& key) { return QStringLiteral(KESTRO_SOURCE_DIR "/") + key; },
            tray.get());
        clock.advance(3s);
    }

    screens::MainScreen* screen() const {
        return dynamic_cast<screens::MainScreen*>(app->navigator().topScreen());
    }
    QString toolTip() const { return tray->icon().toolTip(); }
    QStringList entries() const {
        QStringList texts;
        for (QAction* action : tray->menu().actions()) {
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        }
        return texts;
    }
    QAction* entry(const QString& text) const {
        for (QAction* action : tray->menu().actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        ADD_FAILURE() << "no entry " << text.toStdString() << " in "
                      << entries().join(QStringLiteral(" | ")).toStdString();
        return nullptr;
    }
    void choose(const QString& text) {
        if (QAction* action = entry(text)) {
            action->trigger();
        }
        clock.runPending();
    }
    // "▶️" on the row of the issue, in the window.
    void press(const std::string& key) {
        for (QPushButton* button : screen()->findChildren<QPushButton*>()) {
            if (button->accessibleName() == QString::fromUtf8("▶️ " + key)) {
                button->click();
            }
        }
        clock.runPending();
    }
    void search(int count) {
        http.queue({"GET", std::string(remote::kUnresolvedIssuesPath)},
                   test::FakeReply::json(issuesReply(count)));
        screen()->tracker().refreshIssues();
        clock.runPending();
    }
    QColor colourAt(qreal scale) const {
        const QImage image = tray->icon().icon().pixmap(QSize(22, 22), scale).toImage();
        EXPECT_EQ(image.size(), QSize(22, 22) * scale);
        // Inside the disc, above the white mark.
        return image.pixelColor(image.width() / 2, image.height() / 5);
    }

    test::ConsoleCapture console;
    int raised = 0;
    int closed = 0;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<MyApp> app;
};

TEST(TrayIcon, FollowsTheTaskChosenInTheWindowAndInItsMenuMinuteByMinute) {
    TrayRun run;
    ASSERT_NE(run.screen(), nullptr);
    EXPECT_EQ(run.toolTip(), QStringLiteral("Трекинг выключен"));
    EXPECT_EQ(run.colourAt(1), QColor(screens::MainScreen::kRedAccent));
    // No tray host offscreen: said once, and nothing else differs.
    EXPECT_EQ(run.console.count(TrayIcon::kNoTrayLine), 1);
    EXPECT_EQ(run.clock.activeTimers().size(), 5u) << "the tray started a timer of its own";

    run.search(3);
    run.press("KT-1");
    run.clock.advance(17min);
    EXPECT_EQ(run.toolTip(), QStringLiteral("KT-1 · 17 мин"));
    EXPECT_EQ(run.colourAt(1), QColor(screens::MainScreen::kGreen));
    EXPECT_EQ(run.colourAt(2), QColor(screens::MainScreen::kGreen)) << "at twice the density";
    run.clock.advance(1min);
    EXPECT_EQ(run.toolTip(), QStringLiteral("KT-1 · 18 мин"));
    run.press("KT-2");
    EXPECT_EQ(run.toolTip(), QStringLiteral("KT-2 · 0 мин"));
    EXPECT_EQ(run.entries(),
              (QStringList{QStringLiteral("Текущая задача: KT-2"), QStringLiteral("—"),
                           QStringLiteral("KT-2 - Задача 2"), QStringLiteral("KT-1 - Задача 1"),
                           QStringLiteral("—"), QStringLiteral("Остановить трекинг"),
                           QStringLiteral("Открыть окно"), QStringLiteral("Выход")}));
    EXPECT_TRUE(run.entry(QStringLiteral("KT-2 - Задача 2"))->isChecked());
    EXPECT_FALSE(run.entry(QStringLiteral("Текущая задача: KT-2"))->isEnabled());

    // Back to KT-1 from the menu, as "▶️" does: KT-2's interval is booked.
    run.http.queue({"POST", remote::worklogPath("KT-2")}, test::FakeReply::json(R"({"id":"1"})"));
    run.clock.advance(5min);
    run.choose(QStringLiteral("KT-1 - Задача 1"));
    EXPECT_EQ(run.screen()->tracker().fields().jiraTaskName, "KT-1");
    EXPECT_EQ(run.toolTip(), QStringLiteral("KT-1 · 0 мин"));
    EXPECT_TRUE(run.entry(QStringLiteral("KT-1 - Задача 1"))->isChecked());
    EXPECT_FALSE(run.entry(QStringLiteral("KT-2 - Задача 2"))->isChecked());
    EXPECT_TRUE(run.console.containsLineStartingWith("Jira spent seconds: 300"));

    // The running one chosen again stays checked (the tracker books and begins it anew).
    run.choose(QStringLiteral("KT-1 - Задача 1"));
    EXPECT_TRUE(run.entry(QStringLiteral("KT-1 - Задача 1"))->isChecked());

    run.choose(QStringLiteral("Остановить трекинг"));
    EXPECT_EQ(run.screen()->tracker().fields().jiraTaskName, "");
    EXPECT_EQ(run.toolTip(), QStringLiteral("Трекинг выключен"));
    EXPECT_EQ(run.colourAt(1), QColor(screens::MainScreen::kRedAccent));
    EXPECT_FALSE(run.entry(QStringLiteral("Остановить трекинг"))->isEnabled());
    EXPECT_EQ(run.clock.activeTimers().size(), 5u);
}

TEST(TrayIcon, RecentIssuesOutliveTheRunNewestFirst) {
    QByteArray stored;
    {
        TrayRun first;
        first.search(7);
        for (const char* key : {"KT-1", "KT-2", "KT-3", "KT-1", "KT-4", "KT-5", "KT-6"}) {
            first.press(key);
        }
        first.clock.runPending();
        QFile file(first.settingsPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        stored = file.readAll();
    }
    EXPECT_TRUE(stored.contains("\"kestro.recentIssues\": \"KT-6 KT-5 KT-4 KT-1 KT-3\""))
        << stored.toStdString();

    // The next run offers them before any list is loaded, by their keys, and switches
    // to one as soon as its tracker runs.
    TrayRun next(stored);
    EXPECT_EQ(next.entries().mid(2, 5),
              (QStringList{QStringLiteral("KT-6"), QStringLiteral("KT-5"), QStringLiteral("KT-4"),
                           QStringLiteral("KT-1"), QStringLiteral("KT-3")}));
    next.choose(QStringLiteral("KT-4"));
    EXPECT_EQ(next.screen()->tracker().fields().jiraTaskName, "KT-4");
    EXPECT_EQ(next.entries().mid(2, 5),
              (QStringList{QStringLiteral("KT-4"), QStringLiteral("KT-6"), QStringLiteral("KT-5"),
                           QStringLiteral("KT-1"), QStringLiteral("KT-3")}));
}

TEST(TrayIcon, WindowEntriesAskTheHostAndExitWaitsForItsOwnEvent) {
    TrayRun run;
    run.entry(QStringLiteral("Открыть окно"))->trigger();
    EXPECT_EQ(run.raised, 1);
    run.tray->icon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(run.raised, 2);
    run.tray->icon().activated(QSystemTrayIcon::Context);
    EXPECT_EQ(run.raised, 2) << "the context click opens the menu, not the window";

    // The window's close takes the tray with it: never from inside its menu's signal.
    run.entry(QStringLiteral("Выход"))->trigger();
    EXPECT_EQ(run.closed, 0);
    run.clock.runPending();
    EXPECT_EQ(run.closed, 1);
}

TEST(TrayIcon, NeverCallsATrackerThatEnded) {
    TrayRun run;
    run.search(2);
    run.press("KT-1");
    run.clock.advance(3min);
    // The main screen leaves the stack, its tracker booked and disposed; the screen itself
    // goes at the next turn of the loop.
    run.app->navigator().replaceAllNamed("/profile");
    run.clock.runPending();
    run.choose(QStringLiteral("KT-1 - Задача 1"));
    run.choose(QStringLiteral("Остановить трекинг"));
    EXPECT_EQ(run.console.count("Start change jira task"), 1) << "a disposed tracker was called";

    // A new main screen's tracker is followed from its first rebuild.
    run.app->navigator().replaceAllNamed("/");
    run.clock.runPending();
    EXPECT_EQ(run.toolTip(), QStringLiteral("Трекинг выключен"));
    run.choose(QStringLiteral("KT-1"));
    EXPECT_EQ(run.screen()->tracker().fields().jiraTaskName, "KT-1");
    EXPECT_EQ(run.toolTip(), QStringLiteral("KT-1 · 0 мин"));
}

}  // namespace
}  // namespace kestro::app::tray
