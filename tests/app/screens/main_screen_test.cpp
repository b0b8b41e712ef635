// The main screen as the user sees it, offscreen: its texts and colours in each state of
// the tracker, the issue list, and what its buttons and links do.
#include "app/screens/main_screen.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <chrono>

#include "app/my_app.h"
#include "app/remote/jira_protocol.h"
#include "tests/support/console_capture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/tracker_harness.h"
#include "tests/support/url_recorder.h"

namespace kestro::app::screens {
namespace {

using namespace std::chrono_literals;

// The search endpoint that the issue list's refresh calls.
const test::Endpoint kSearch{"GET", std::string(remote::kUnresolvedIssuesPath)};

// Builds a search reply with the issues KT-1 to KT-count, each with a numbered summary; a count of
// 0 gives an empty issues array.
std::string issuesReply(int count) {
    nlohmann::json issues = nlohmann::json::array();
    for (int i = 1; i <= count; ++i) {
        issues.push_back({{"key", "KT-" + std::to_string(i)},
                          {"fields", {{"summary", "Задача номер " + std::to_string(i)}}}});
    }
    return nlohmann::json{{"issues", issues}}.dump();
}

// One run of the application past its start screen, at the seams.
struct RunningApp : test::TrackerHarness {
    // The members, app included, are built before this body runs. The token and the sign-in
    // replies are therefore in place before the 3 s of virtual time that take the app past its
    // start screen. If the top screen is not a MainScreen, screen stays null, which the tests
    // assert against.
    explicit RunningApp(bool token, bool signIn) {
        if (token) {
            credentials.entries["jiraToken"] = "pat";
        }
        if (signIn) {
            queueSignIn("Ivan@Kestro.Example");
        }
        app.resize(900, 800);
        clock.advance(3s);
        screen = dynamic_cast<MainScreen*>(app.navigator().topScreen());
    }

    QLabel* status() const { return screen->findChild<QLabel*>(QStringLiteral("trackingStatus")); }

    // The label that shows exactly this text, if one does.
    QLabel* labelShowing(const QString& text) const {
        // Returns the first label whose text matches exactly, or nullptr; tests use nullptr to
        // check that a text is not shown.
        for (QLabel* candidate : screen->findChildren<QLabel*>()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }

    // Returns the first button with exactly this text, or nullptr, which the tests use to check
    // that a button is absent.
    QPushButton* button(const QString& text) const {
        for (QPushButton* candidate : screen->findChildren<QPushButton*>()) {
            if (candidate->text() == text) {
                return candidate;
            }
        }
        return nullptr;
    }

    QList<QWidget*> rows() const {
        return screen->findChildren<QWidget*>(QStringLiteral("issueRow"));
    }

    // Queues the reply, clicks refresh, and runs the pending work so that the reply is delivered
    // before the method returns.
    void search(std::string reply) {
        http.queue(kSearch, test::FakeReply::json(std::move(reply)));
        button(QStringLiteral("Обновить список задач"))->click();
        clock.runPending();
    }

    test::UrlRecorder urls{channels};
    // The second argument maps a key to a path under the source directory.
    MyApp app{services(),
              [](const QString& key) { return QStringLiteral(KESTRO_SOURCE_DIR "/") + key; }};
    MainScreen* screen = nullptr;
};

// The check is a plain substring match on the widget's own style sheet.
bool colouredWith(const QWidget& widget, const char* colour) {
    return widget.styleSheet().contains(QString::fromLatin1(colour));
}

TEST(MainScreen, TextsAndColoursFollowTheTrackerInEveryState) {
    const QString notSet = QStringLiteral("Токен Jira не задан.");
    const QString noAccount = QStringLiteral(
        "Не удается получить данные о пользователе по токену. Проверьте его правильность.");
    const QString connecting = QStringLiteral(
        "Установка соединения. Если соединение долго не устанавливается, то скачайте новую "
        "версию приложения или обратитесь к администратору.");
    const QString idle =
        QStringLiteral("Текущая задача: \nПоследнее сохранение в Jira: 0 минут назад");
    enum class Task { Never, Tracking, Stopped };
    struct Case {
        const char* name;
        bool token;
        bool signIn;
        Task task;
        QString status;
        const char* background;
        std::vector<std::pair<QString, const char*>> lines;
    };
    // Without a token or without sign-in, the three connection lines show their red texts. After
    // sign-in they turn green and show the lower-cased address.
    const Case cases[] = {
        {"first start: no token, not signed in",
         false,
         false,
         Task::Never,
         idle,
         MainScreen::kRedAccent,
         {{notSet, MainScreen::kRed},
          {noAccount, MainScreen::kRed},
          {connecting, MainScreen::kRed}}},
        {"token set and signed in",
         true,
         true,
         Task::Never,
         idle,
         MainScreen::kRedAccent,
         {{QStringLiteral("Токен Jira задан."), MainScreen::kGreen},
          {QStringLiteral("Ваш аккаунт: ivan@kestro.example"), MainScreen::kGreen},
          {QStringLiteral("Соединение установлено"), MainScreen::kGreen}}},
        {"token set, Jira unreachable",
         true,
         false,
         Task::Never,
         idle,
         MainScreen::kRedAccent,
         {{QStringLiteral("Токен Jira задан."), MainScreen::kGreen},
          {noAccount, MainScreen::kRed},
          {connecting, MainScreen::kRed}}},
        {"tracking KT-2 for 17 minutes",
         true,
         true,
         Task::Tracking,
         QStringLiteral("Текущая задача: KT-2\nПоследнее сохранение в Jira: 17 минут назад"),
         MainScreen::kGreen,
         {}},
        {"stopped", true, true, Task::Stopped, idle, MainScreen::kRedAccent, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ConsoleCapture console;
        RunningApp run(c.token, c.signIn);
        ASSERT_NE(run.screen, nullptr);
        // The task is set to KT-2 and 17 minutes pass, which the status shows as "17 минут назад"
        // on a green background.
        if (c.task != Task::Never) {
            run.screen->tracker().changeJiraTask("KT-2");
            run.clock.advance(17min);
        }
        // Stopping brings the idle text and the red accent back.
        if (c.task == Task::Stopped) {
            run.button(QStringLiteral("Остановить трекинг"))->click();
            run.clock.runPending();
        }
        EXPECT_EQ(run.status()->text(), c.status);
        EXPECT_TRUE(colouredWith(*run.status(), c.background))
            << run.status()->styleSheet().toStdString();
        for (const auto& [text, colour] : c.lines) {
            QLabel* line = run.labelShowing(text);
            ASSERT_NE(line, nullptr) << text.toStdString();
            EXPECT_TRUE(colouredWith(*line, colour)) << text.toStdString();
        }
    }
}

TEST(MainScreen, BookingsThatWaitShowInRedUntilJiraHasThemAndOpenTheirList) {
    test::ConsoleCapture console;
    RunningApp run(true, true);
    ASSERT_NE(run.screen, nullptr);
    const QString waitingTwo = QStringLiteral("Ожидают отправки в Jira: 2");
    const QString refusedOne = QStringLiteral("Не приняты Jira: 1");
    // Before any booking waits, no button with the waiting text exists.
    EXPECT_EQ(run.button(waitingTwo), nullptr);

    // Jira cannot be reached for two tasks' time; it refuses a third's.
    for (int i = 0; i < 10; ++i) {
        run.http.queue({"POST", app::remote::worklogPath("KT-1")}, test::FakeReply::notSent());
        run.http.queue({"POST", app::remote::worklogPath("KT-2")}, test::FakeReply::notSent());
    }
    run.http.queue({"POST", app::remote::worklogPath("KT-3")},
                   test::FakeReply::json(R"({"errorMessages":["Issue Does Not Exist"]})", 404));
    for (const char* key : {"KT-1", "KT-2", "KT-3"}) {
        run.screen->tracker().changeJiraTask(key);
        run.clock.advance(10min);
    }
    // Switching to the empty task ends KT-3's booking.
    run.screen->tracker().changeJiraTask("");
    run.clock.runPending();
    QPushButton* waiting = run.button(waitingTwo);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->isHidden());
    EXPECT_TRUE(colouredWith(*waiting, MainScreen::kRed));
    QPushButton* refused = run.button(refusedOne);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->isHidden());
    EXPECT_TRUE(colouredWith(*refused, MainScreen::kRed));

    // Both lines open the bookings route on top of the main screen; popping the route returns to
    // the main screen for the next check.
    for (QPushButton* line : {waiting, refused}) {
        line->click();
        EXPECT_EQ(run.app.navigator().routeNames(), (std::vector<std::string>{"/", "/bookings"}));
        run.app.navigator().pop();
        run.clock.runPending();
    }

    // The old queued replies are cleared and 201s are queued for KT-1 and KT-2. tryNow then
    // delivers both bookings, which hides the waiting line while the refused line stays.
    run.http.clear();
    run.http.queue({"POST", app::remote::worklogPath("KT-1")},
                   test::FakeReply::json(R"({"id":"1"})", 201));
    run.http.queue({"POST", app::remote::worklogPath("KT-2")},
                   test::FakeReply::json(R"({"id":"2"})", 201));
    run.bookings.tryNow();
    run.clock.runPending();
    EXPECT_TRUE(waiting->isHidden()) << waiting->text().toStdString();
    EXPECT_FALSE(refused->isHidden());
}

// Under the status box, what Jira took of today's work: not what still waits, anew at each
// delivery and at the local midnight, when nothing is delivered.
TEST(MainScreen, TodayInJiraAddsUpWhatJiraTookAndStartsAgainAtTheLocalMidnight) {
    // In this test, 40 min 30 s on KT-1 is delivered and shown as 40 мин. The 12 minutes on KT-2
    // are never delivered and do not count; they appear only as one waiting booking.
    test::ConsoleCapture console;
    RunningApp run(true, true);
    run.clock.setZone({3h, "MSK"});  // 11:00
    run.app.show();
    QLabel* today = run.screen->findChild<QLabel*>(QStringLiteral("jiraToday"));
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->text(), QStringLiteral("Сегодня в Jira: 0 мин"));

    run.http.queue({"POST", app::remote::worklogPath("KT-1")},
                   test::FakeReply::json(R"({"id":"1"})", 201));
    for (int i = 0; i < 10; ++i) {
        run.http.queue({"POST", app::remote::worklogPath("KT-2")}, test::FakeReply::notSent());
    }
    run.screen->tracker().changeJiraTask("KT-1");
    run.clock.advance(40min + 30s);
    run.screen->tracker().changeJiraTask("KT-2");
    run.clock.advance(12min);
    run.screen->tracker().changeJiraTask("");
    run.clock.runPending();
    EXPECT_EQ(today->text(), QStringLiteral("Сегодня в Jira: 40 мин"));
    EXPECT_NE(run.button(QStringLiteral("Ожидают отправки в Jira: 1")), nullptr);
    QApplication::processEvents();
    const QWidget* status = run.status();
    const QWidget* list = run.screen->findChild<QScrollArea*>(QStringLiteral("issueList"));
    // The label must sit between the bottom of the status box and the top of the issue list.
    EXPECT_GE(today->mapTo(run.screen, QPoint()).y(),
              status->mapTo(run.screen, QPoint(0, status->height())).y());
    EXPECT_LE(today->mapTo(run.screen, QPoint(0, today->height())).y(),
              list->mapTo(run.screen, QPoint()).y());

    // 08:52:33 UTC, 11:52:33 in Moscow; the minute ticks come at three seconds past, and the
    // first after 21:00 UTC is the next day's.
    run.clock.advance(12h + 7min);
    EXPECT_EQ(today->text(), QStringLiteral("Сегодня в Jira: 40 мин"));
    run.clock.advance(1min);
    // One minute later the tick falls after 21:00 UTC, midnight in Moscow, and the total starts
    // again from zero even though nothing new was delivered.
    EXPECT_EQ(today->text(), QStringLiteral("Сегодня в Jira: 0 мин"));
}

TEST(MainScreen, BookingsThatCannotBeKeptSayWhyInRed) {
    test::ConsoleCapture console;
    RunningApp run(true, true);
    {
        // While this 16-byte file size limit is in force, saving the booking fails with "File too
        // large". The limit ends with the scope.
        const test::FileSizeLimit fullDisk(16);
        run.screen->tracker().changeJiraTask("KT-1");
        run.clock.advance(10min);
        run.screen->tracker().changeJiraTask("");
        run.clock.runPending();
    }
    const QString line = QStringLiteral(
        "Записи о работе не удаётся сохранить: File too large. Пока они не сохранятся, в Jira "
        "ничего не отправляется.");
    QLabel* cannotSave = run.labelShowing(line);
    ASSERT_NE(cannotSave, nullptr);
    EXPECT_FALSE(cannotSave->isHidden());
    EXPECT_TRUE(colouredWith(*cannotSave, MainScreen::kRed));
    // Once files may grow again and KT-1's delivery is answered with 201, the line is hidden
    // within 6 minutes.
    run.http.queue({"POST", app::remote::worklogPath("KT-1")},
                   test::FakeReply::json(R"({"id":"1"})", 201));
    run.clock.advance(6min);
    EXPECT_TRUE(cannotSave->isHidden());
}

// Under GNOME on Wayland the user can mend it himself: the line says how, in red, only
// while the extension is off, and goes once the window is read again.
TEST(MainScreen, ALineSaysHowToTurnTheGnomeExtensionOnWhileItIsOff) {
    test::ConsoleCapture console;
    RunningApp run(true, true);
    const QString line = QStringLiteral(
        "Приложение в фокусе не определяется: включите расширение GNOME командой "
        "gnome-extensions enable focus-reporter@kestro-time-tracker");
    struct Step {
        const char* name;
        const char* code;  // the provider's failure, none for a window
        bool shown;
    };
    // Only gnome_extension_off shows the line. Another failure code hides it, and a window read
    // again hides it as well.
    const Step steps[] = {
        {"the extension off", "gnome_extension_off", true},
        {"another reason", "unavailable", false},
        {"off again", "gnome_extension_off", true},
        {"turned on: a window", nullptr, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.code != nullptr) {
            run.windows.failureCode = step.code;
            run.windows.failure = std::string("as the provider says it: ") + step.name;
        } else {
            run.windows.show("Терминал", "foot", "/usr/bin/foot");
        }
        run.clock.advance(5s);
        QLabel* shown = run.labelShowing(line);
        // "Shown" means the label exists and is not hidden.
        EXPECT_EQ(shown != nullptr && !shown->isHidden(), step.shown);
        if (shown != nullptr && step.shown) {
            EXPECT_TRUE(colouredWith(*shown, MainScreen::kRed));
        }
    }
}

// A failed search keeps the previous rows, and an empty reply clears them. A reply in which one
// summary is a number leaves the list empty and logs an unhandled error naming that issue.
TEST(MainScreen, IssueListShowsEachSearchAndKeepsItsRowsThroughFailures) {
    test::ConsoleCapture console;
    RunningApp run(true, true);
    EXPECT_TRUE(run.rows().empty()) << "no search is made at start";

    run.search(issuesReply(3));
    ASSERT_EQ(run.rows().size(), 3);
    EXPECT_NE(run.labelShowing(QStringLiteral("KT-2 - Задача номер 2")), nullptr);

    run.search(R"({"errorMessages":["Jira is restarting"]})");
    EXPECT_EQ(run.rows().size(), 3) << "a failed search leaves the previous list";

    run.search(issuesReply(0));
    EXPECT_TRUE(run.rows().empty());

    run.search(R"({"issues":[{"key":"KT-1","fields":{"summary":"Первая"}},
                             {"key":"KT-2","fields":{"summary":7}}]})");
    EXPECT_TRUE(run.rows().empty()) << "the list stays empty while the rows are unfinished";
    EXPECT_TRUE(console.containsLineStartingWith("Unhandled error: Issue KT-2 has no \"summary\""));

    run.search(issuesReply(2));
    EXPECT_EQ(run.rows().size(), 2);
}

TEST(MainScreen, MinuteTickChangesTextsButNotTheRowsTheirScrollOrFocus) {
    test::ConsoleCapture console;
    RunningApp run(true, true);
    run.app.show();
    // Thirty rows are loaded so that the list has to scroll, which the assertion on the scroll
    // position checks.
    run.search(issuesReply(30));
    run.screen->tracker().changeJiraTask("KT-1");
    auto* list = run.screen->findChild<QScrollArea*>(QStringLiteral("issueList"));
    ASSERT_NE(list, nullptr);
    // Layouts settle over a few posted events, as they would while the user looks.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
    // The list is scrolled to the bottom and the last row's link takes focus, so the tick can be
    // checked against both.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0) << "thirty rows should not fit into the list";
    QPushButton* lastLink = run.rows().last()->findChild<QPushButton*>(QStringLiteral("link"));
    lastLink->setFocus();
    const int made = run.screen->rowsMade();

    run.clock.advance(60s);
    QApplication::processEvents();
    EXPECT_EQ(run.status()->text(),
              QStringLiteral("Текущая задача: KT-1\nПоследнее сохранение в Jira: 1 минут назад"));
    // The rowsMade count stays unchanged, which shows that the tick only updated the texts and did
    // not rebuild the rows.
    EXPECT_EQ(run.screen->rowsMade(), made) << "a minute tick made the rows anew";
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(QApplication::focusWidget(), lastLink);
}

// Starting the second row sets KT-2 as the current task. Its link opens the issue's browse URL,
// and "Скачать приложение" opens the tracker server's address. Stop clears the task and tracking,
// and "Настройки" pushes the profile route.
TEST(MainScreen, ButtonsAndLinksDoWhatTheySay) {
    test::ConsoleCapture console;
    RunningApp run(true, true);
    run.search(issuesReply(3));
    QWidget* second = run.rows().at(1);
    second->findChild<QPushButton*>(QStringLiteral("startIssue"))->click();
    EXPECT_EQ(run.screen->tracker().fields().jiraTaskName, "KT-2");
    second->findChild<QPushButton*>(QStringLiteral("link"))->click();
    run.button(QStringLiteral("Скачать приложение"))->click();
    run.clock.runPending();
    EXPECT_EQ(run.urls.opened,
              (std::vector<std::string>{"https://jira.test/browse/KT-2", "https://tracker.test"}));

    run.button(QStringLiteral("Остановить трекинг"))->click();
    EXPECT_EQ(run.screen->tracker().fields().jiraTaskName, "");
    EXPECT_FALSE(run.screen->tracker().fields().isTracking);

    run.button(QStringLiteral("Настройки"))->click();
    EXPECT_EQ(run.app.navigator().routeNames(), (std::vector<std::string>{"/", "/profile"}));
}

// A click that waits in the event loop while a search's reply replaces the list starts the
// issue of the row that was clicked, not the one now at its place.
TEST(MainScreen, PlayStartsTheIssueItsRowShowsWhateverTheListHoldsMeanwhile) {
    test::ConsoleCapture console;
    RunningApp run(true, true);
    run.search(issuesReply(3));
    QPushButton* second = run.rows().at(1)->findChild<QPushButton*>(QStringLiteral("startIssue"));
    ASSERT_NE(second, nullptr);
    run.http.queue(kSearch, test::FakeReply::json(R"({"issues":[
        {"key":"KT-9","fields":{"summary":"Девятая"}},{"key":"KT-8","fields":{"summary":"Восьмая"}}]})"));
    // The refresh reply replaces the rows with KT-9 and KT-8 before the posted click runs.
    run.screen->tracker().refreshIssues();
    // The reply comes first, the click after it, the rebuild of the rows last.
    run.clock.post([second] { second->click(); });
    run.clock.runPending();
    EXPECT_EQ(run.screen->tracker().fields().jiraTaskName, "KT-2");
    // The task is still KT-2 even though the second row now holds KT-8.
    EXPECT_EQ(run.screen->tracker().fields().issueRows.at(1).key, "KT-8");
}

// Screen readers and UI automation find every control by the text the user sees.
TEST(MainScreen, EveryControlIsAnAccessibleWidgetNamedByItsVisibleText) {
    test::ConsoleCapture console;
    RunningApp run(true, true);
    run.app.show();
    run.search(issuesReply(2));
    int buttons = 0;
    // findChildren also returns hidden buttons, so the waiting-booking lines are counted even
    // while nothing waits.
    for (QPushButton* button : run.screen->findChildren<QPushButton*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_TRUE(accessible->text(QAccessible::Name).startsWith(button->text()))
            << accessible->text(QAccessible::Name).toStdString();
        EXPECT_TRUE(accessible->actionInterface() != nullptr &&
                    accessible->actionInterface()->actionNames().contains(
                        QAccessibleActionInterface::pressAction()));
        ++buttons;
    }
    EXPECT_EQ(buttons, 4 + 2 + 2 * 2)
        << "stop, refresh, settings, download, the two lines of waiting bookings (hidden while "
           "none wait), and two per row";
    // The labels are expected to have an accessible name equal to their visible text.
    for (const char* text : {"Состояние:", "Соединение установлено"}) {
        QLabel* label = run.labelShowing(QString::fromUtf8(text));
        ASSERT_NE(label, nullptr) << text;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name),
                  QString::fromUtf8(text));
    }
}

}  // namespace
}  // namespace kestro::app::screens
