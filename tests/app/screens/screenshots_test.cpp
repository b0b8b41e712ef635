// Pictures of the real screens for the README: the main screen while tracking with issues
// listed, the settings screen and an alert, written into the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <chrono>

#include "app/my_app.h"
#include "app/native/alert_dialog.h"
#include "app/remote/jira_protocol.h"
#include "app/screens/main_screen.h"
#include "engine/plugin_registrar.h"
#include "plugins/alert_dialog/alert_dialog_plugin.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_loop.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app {
namespace {

using namespace std::chrono_literals;

QString shotPath(const char* name) {
    const QString folder = QStringLiteral(KESTRO_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QLatin1String(name);
}

std::string issuesReply() {
    const char* summaries[] = {"Исправить расчёт отпускных", "Обновить шаблон квартального отчёта",
                               "Перенести справочник сотрудников",
                               "Настроить резервное копирование",
                               "Согласовать график отпусков на следующий год"};
    nlohmann::json issues = nlohmann::json::array();
    int number = 101;
    for (const char* summary : summaries) {
        issues.push_back(
            {{"key", "KT-" + std::to_string(number++)}, {"fields", {{"summary", summary}}}});
    }
    return nlohmann::json{{"issues", issues}}.dump();
}

class Screenshots : public ::testing::Test, protected test::TrackerHarness {
protected:
    test::ConsoleCapture console;
    MyApp app{services(),
              [](const QString& key) { return QStringLiteral(KESTRO_SOURCE_DIR "/") + key; }};
};

TEST_F(Screenshots, MainScreenSettingsAndAlert) {
    credentials.entries["jiraToken"] = "pat";
    queueSignIn("Ivan.Petrov@kestro.example");
    http.queue({"GET", std::string(remote::kUnresolvedIssuesPath)},
               test::FakeReply::json(issuesReply()));
    app.resize(900, 820);
    app.show();
    clock.advance(3s);
    auto* main = dynamic_cast<screens::MainScreen*>(app.navigator().topScreen());
    ASSERT_NE(main, nullptr);
    main->tracker().refreshIssues();
    clock.runPending();
    main->tracker().startIssueAt(1);
    clock.advance(17min);
    QApplication::processEvents();
    EXPECT_TRUE(app.grab().save(shotPath("main-screen.png")));

    app.navigator().pushNamed("/profile");
    clock.runPending();
    QApplication::processEvents();
    EXPECT_TRUE(app.grab().save(shotPath("settings-screen.png")));

    // The alert as the plugin shows it, for the lunch reminder.
    engine::PluginRegistrar registrar("AlertDialogPlugin", channels, app);
    kestro_alert_dialog_plugin_register(&registrar);
    auto shown = native::AlertDialog(channels).show("Уведомление",
                                                    "Обед начался, вы можете выключить трекинг.");
    clock.runPending();
    QMessageBox* box = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMessageBox*>(window)) {
            box = candidate;
        }
    }
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(box->grab().save(shotPath("alert.png")));
    box->accept();
    clock.runPending();
    EXPECT_TRUE(shown.isSettled());
}

}  // namespace
}  // namespace kestro::app
