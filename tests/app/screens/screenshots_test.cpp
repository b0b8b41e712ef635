// Pictures of the real screens for the README: the main screen while tracking with issues
// listed, the settings screen and an alert, written into the build folder. Each picture is
// checked through the widgets it was taken from: the texts it must show are on widgets
// shown inside it, and it is painted.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <chrono>

#include "app/my_app.h"
#include "app/native/alert_dialog.h"
#include "app/remote/jira_protocol.h"
#include "app/screens/main_screen.h"
#include "app/tray/tray_icon.h"
#include "engine/plugin_registrar.h"
#include "plugins/alert_dialog/alert_dialog_plugin.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_loop.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app {
namespace {

using namespace std::chrono_literals;

// mkpath also succeeds when the folder already exists, so every call can make sure the folder is
// there.
QString shotPath(const char* name) {
    const QString folder = QStringLiteral(KESTRO_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QLatin1String(name);
}

// The texts a picture of `root` shows: those of its labels, buttons and fields that are
// shown and not clipped away whole (a row scrolled out of its list is not).
QStringList shownTexts(QWidget& root) {
    // Only the texts are collected, not positions, so a widget that is partly clipped still counts
    // as shown.
    QStringList texts;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        // isVisible rules out hidden widgets and hidden ancestors. An empty visible region rules
        // out a widget that is shown but lies wholly outside what its parents show.
        if (!widget->isVisible() || widget->visibleRegion().isEmpty()) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            // displayText gives what is painted, so a password field yields its mask characters
            // rather than its content. The token check after the settings picture depends on this.
            texts << field->displayText();
        }
    }
    return texts;
}

// Saves the picture and checks it shows every one of `expected` and is painted.
void saveAndCheck(QWidget& root, const char* name, const QStringList& expected) {
    SCOPED_TRACE(name);
    // grab paints the widget and its children into a pixmap of the widget's own size, without
    // needing the window on screen.
    const QPixmap picture = root.grab();
    EXPECT_EQ(picture.size(), root.size());
    const QImage image = picture.toImage();
    QSet<QRgb> colours;
    // Samples every fourth pixel in each direction: a 900×820 window gives 225×205 = 46125
    // samples. A plain fill would give one colour, so more than 16 distinct colours is taken to
    // mean real content was painted.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 16) << "the picture is not painted";
    const QStringList shown = shownTexts(root);
    for (const QString& text : expected) {
        EXPECT_TRUE(shown.contains(text))
            << "not shown: " << text.toStdString()
            << "\nshown: " << shown.join(QStringLiteral(" | ")).toStdString();
    }
    // EXPECT checks do not stop the test, so the picture is saved even when a text check above has
    // failed.
    EXPECT_TRUE(picture.save(shotPath(name)));
}

// The five summaries get keys KT-101 to KT-105 in this order. The tray menu and the main screen's
// rows depend on that numbering.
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

// The same pattern as the settings test: the harness base is built before console, and console
// before app.
class Screenshots : public ::testing::Test, protected test::TrackerHarness {
protected:
    test::ConsoleCapture console;
    MyApp app{services(),
              [](const QString& key) { return QStringLiteral(KESTRO_SOURCE_DIR "/") + key; }};
};

// Sign-in and the issue list are queued before the window is shown, so the queued GET is there
// when refreshIssues runs under runPending.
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
    // Only KT-101 gets a reply queued: 38 minutes are spent on it before the switch to KT-102. The
    // picture then shows 38 minutes booked today and 17 minutes since the last save.
    http.queue({"POST", remote::worklogPath("KT-101")},
               test::FakeReply::json(R"({"id":"1"})", 201));
    main->tracker().changeJiraTask("KT-101");
    clock.advance(38min);
    main->tracker().changeJiraTask("KT-102");
    clock.advance(17min);
    QApplication::processEvents();
    saveAndCheck(
        app, "main-screen.png",
        {QStringLiteral("Текущая задача: KT-102\nПоследнее сохранение в Jira: 17 минут назад"),
         QStringLiteral("Сегодня в Jira: 38 мин"),
         QStringLiteral("KT-101 - Исправить расчёт отпускных"),
         QStringLiteral("KT-105 - Согласовать график отпусков на следующий год"),
         QStringLiteral("Остановить трекинг"), QStringLiteral("Обновить список задач"),
         QStringLiteral("Настройки"), QStringLiteral("Токен Jira задан."),
         QStringLiteral("Ваш аккаунт: ivan.petrov@kestro.example"),
         QStringLiteral("Соединение установлено")});

    app.navigator().pushNamed("/profile");
    clock.runPending();
    QApplication::processEvents();
    saveAndCheck(
        app, "settings-screen.png",
        {QStringLiteral("Jira Personal Access Token:"), QStringLiteral("Создать токен"),
         QStringLiteral("Рабочий день:"), QStringLiteral("Обед:"),
         QStringLiteral("Спрашивать после бездействия (мин):"), QStringLiteral("Сохранить")});
    // The masked field reports its mask through displayText, so the token text appears in no shown
    // widget.
    EXPECT_FALSE(shownTexts(app).contains(QStringLiteral("pat"))) << "the token shows unmasked";

    // The alert as the plugin shows it, for the lunch reminder.
    engine::PluginRegistrar registrar("AlertDialogPlugin", channels, app);
    kestro_alert_dialog_plugin_register(&registrar);
    auto shown = native::AlertDialog(channels).show("Уведомление",
                                                    "Обед начался, вы можете выключить трекинг.");
    clock.runPending();
    QMessageBox* box = nullptr;
    // Takes the last QMessageBox among the top-level windows. Nothing filters on visibility here,
    // because no box has existed before this point.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMessageBox*>(window)) {
            box = candidate;
        }
    }
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    saveAndCheck(
        *box, "alert.png",
        {QStringLiteral("Обед начался, вы можете выключить трекинг."), QStringLiteral("OK")});
    // Accepting the box answers the pending show, and runPending delivers that answer, so the
    // result is settled.
    box->accept();
    clock.runPending();
    EXPECT_TRUE(shown.isSettled());

    // The question about time away, with its two answers.
    auto asked = native::AlertDialog(channels).ask(
        "Уведомление",
        "Вы отсутствовали с 12:03 до 13:10 (67 мин). Учесть это время в задаче KT-2?",
        {"Учесть", "Не учитывать"});
    clock.runPending();
    QMessageBox* question = nullptr;
    // The accepted alert may still be a top-level widget after it closes. Only a visible box
    // counts, so the new question is the one found.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMessageBox*>(window);
            candidate != nullptr && candidate->isVisible()) {
            question = candidate;
        }
    }
    ASSERT_NE(question, nullptr);
    QApplication::processEvents();
    saveAndCheck(*question, "time-away-question.png",
                 {QStringLiteral("Вы отсутствовали с 12:03 до 13:10 (67 мин). Учесть это время в "
                                 "задаче KT-2?"),
                  QStringLiteral("Учесть"), QStringLiteral("Не учитывать")});
    // Rejecting gives the question an answer too. isSettled only checks that a reply came back,
    // not which button it was.
    question->reject();
    clock.runPending();
    EXPECT_TRUE(asked.isSettled());
}

// The tray as Qt draws it offscreen: a strip standing in for a dark panel with the icon at
// 22 pixels of twice the density and its tooltip beside, above the menu a panel shows for
// it (Qt's own drawing of the same menu, which a panel draws in its own style).
TEST(TrayScreenshot, IconTooltipAndMenu) {
    // Locals are destroyed in reverse order, so console goes before run and still covers the tray
    // icon and the app.
    test::TrackerHarness run;
    test::ConsoleCapture console;
    {
        // The inner scope closes the file before the tray and the app are built, so they find the
        // two recent keys already on disk. Without the file, the menu's recent entries would
        // differ.
        QFile file(run.settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"kestro.recentIssues": "KT-101 KT-103"})");
    }
    // Declared before app and passed to it by pointer, so it is destroyed after the app that uses
    // it. The window is never shown, because only the tray is pictured.
    tray::TrayIcon trayIcon(run.services(), {[] {}, [] {}});
    MyApp app{run.services(),
              [](const QString& key) { return QStringLiteral(KESTRO_SOURCE_DIR "/") + key; },
              &trayIcon};
    run.credentials.entries["jiraToken"] = "pat";
    run.queueSignIn("Ivan.Petrov@kestro.example");
    run.http.queue({"GET", std::string(remote::kUnresolvedIssuesPath)},
                   test::FakeReply::json(issuesReply()));
    run.clock.advance(3s);
    auto* main = dynamic_cast<screens::MainScreen*>(app.navigator().topScreen());
    ASSERT_NE(main, nullptr);
    main->tracker().refreshIssues();
    run.clock.runPending();
    main->tracker().changeJiraTask("KT-102");
    run.clock.advance(17min);

    QMenu& menu = trayIcon.menu();
    menu.adjustSize();
    const QPixmap menuPicture = menu.grab();
    const QString tip = trayIcon.icon().toolTip();
    EXPECT_EQ(tip, QStringLiteral("KT-102 · 17 мин"));
    const int scale = 2;
    const int bar = 32;
    // The logical size is the wider of the menu and 320, by the 32-pixel bar plus the menu's
    // height, then doubled. A menu of 250×200 gives a 320×232 logical image stored as 640×464
    // pixels.
    QImage picture(QSize(std::max(menuPicture.width(), 320), bar + menuPicture.height()) * scale,
                   QImage::Format_ARGB32);
    // With a device pixel ratio of 2, the painter works in logical coordinates, so the icon sits
    // at logical (5,5) and the tooltip starts at x 36.
    picture.setDevicePixelRatio(scale);
    picture.fill(QColor(QStringLiteral("#f0f0f0")));
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(0, 0, picture.width(), bar), QColor(QStringLiteral("#2b2b2b")));
        painter.drawPixmap(QPoint(5, 5), trayIcon.icon().icon().pixmap(QSize(22, 22), scale));
        painter.setPen(Qt::white);
        painter.drawText(QRect(36, 0, 280, bar), Qt::AlignVCenter, tip);
        painter.drawPixmap(QPoint(0, bar), menuPicture);
    }
    QStringList entries;
    for (QAction* action : menu.actions()) {
        entries << action->text();
    }
    // The current task comes first. The list then repeats KT-102, followed by the recent KT-101
    // and KT-103 from the settings file. Empty texts are the separators.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Текущая задача: KT-102"), QString(),
                                    QStringLiteral("KT-102 - Обновить шаблон квартального отчёта"),
                                    QStringLiteral("KT-101 - Исправить расчёт отпускных"),
                                    QStringLiteral("KT-103 - Перенести справочник сотрудников"),
                                    QString(), QStringLiteral("Остановить трекинг"),
                                    QStringLiteral("Открыть окно"), QStringLiteral("Выход")}));
    // pixelColor takes device pixels: (10+22, 10+9) is logical (16, 9.5). That point lies inside
    // the 22-pixel icon drawn from logical 5 to 27, whose colour there is expected to be the main
    // screen's green.
    EXPECT_EQ(picture.pixelColor(5 * scale + 22, 5 * scale + 9),
              QColor(screens::MainScreen::kGreen));
    EXPECT_TRUE(picture.save(shotPath("tray.png")));
}

TEST_F(Screenshots, WaitingList) {
    clock.setZone({3h, "MSK"});
    credentials.entries["jiraToken"] = "pat";
    queueSignIn("Ivan.Petrov@kestro.example");
    // Twenty unsent replies are more than the KT-101 booking is expected to try, so it never goes
    // out and stays waiting. KT-103 gets a 504 and KT-104 a 404, so each ends in a different
    // state.
    for (int i = 0; i < 20; ++i) {
        http.queue({"POST", remote::worklogPath("KT-101")}, test::FakeReply::notSent());
    }
    http.queue({"POST", remote::worklogPath("KT-103")}, test::FakeReply::json("", 504));
    http.queue({"POST", remote::worklogPath("KT-104")},
               test::FakeReply::json(R"({"errorMessages":["Issue Does Not Exist"]})", 404));
    app.resize(900, 820);
    app.show();
    clock.advance(3s);
    auto* main = dynamic_cast<screens::MainScreen*>(app.navigator().topScreen());
    ASSERT_NE(main, nullptr);
    // Three consecutive 15-minute spans. In the expected rows they appear as 11:00–11:15,
    // 11:15–11:30 and 11:30–11:45 in the zone set above.
    for (const char* key : {"KT-101", "KT-103", "KT-104"}) {
        main->tracker().changeJiraTask(key);
        clock.advance(15min);
    }
    main->tracker().changeJiraTask("");
    clock.advance(30s);
    app.navigator().pushNamed("/bookings");
    clock.runPending();
    QApplication::processEvents();
    saveAndCheck(app, "waiting-list.png",
                 {QStringLiteral("KT-101 · 15.12.2026 11:00–11:15 · 15 мин"),
                  QStringLiteral("KT-103 · 15.12.2026 11:15–11:30 · 15 мин"),
                  QStringLiteral("KT-104 · 15.12.2026 11:30–11:45 · 15 мин"),
                  QStringLiteral("задача не найдена в Jira (статус 404)"),
                  QStringLiteral("Отправить снова"), QStringLiteral("Удалить")});
}

}  // namespace
}  // namespace kestro::app
