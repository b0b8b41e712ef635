// The main screen in a real window at 96 DPI, as large as the program's window: with every
// line it can show at once, the page fits without a scroll bar of its own, down to its
// last line, and the issue list scrolls its rows itself. On a private X server, and under
// Wine with the Windows build's platform and fonts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <chrono>

#include "app/booking/booking_texts.h"
#include "app/my_app.h"
#include "app/remote/jira_protocol.h"
#include "app/screens/main_screen.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app::screens {
namespace {

using namespace std::chrono_literals;

std::string issuesReply(int count) {
    nlohmann::json issues = nlohmann::json::array();
    for (int i = 1; i <= count; ++i) {
        issues.push_back({{"key", "KT-" + std::to_string(100 + i)},
                          {"fields", {{"summary", "Задача номер " + std::to_string(i)}}}});
    }
    return nlohmann::json{{"issues", issues}}.dump();
}

// The widget showing exactly this text, if one does.
QWidget* showing(QWidget& root, const QString& text) {
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(widget);
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        if ((label != nullptr && label->text() == text) ||
            (button != nullptr && button->text() == text)) {
            return widget;
        }
    }
    return nullptr;
}

TEST(MainScreenWindow, EveryLineFitsTheProgramsWindowAndOnlyTheIssueListScrolls) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96);
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = {
        {"the Linux program's window", {1280, 720}},
        // A 1280×720 window of Windows 10 at 96 DPI, less its frame and title bar.
        {"the client area of the Windows program's window", {1264, 681}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ConsoleCapture console;
        test::TrackerHarness run;
        run.clock.setZone({3h, "MSK"});
        run.credentials.entries["jiraToken"] = "pat";
        run.queueSignIn("Ivan.Petrov@kestro.example");
        run.http.queue({"GET", std::string(remote::kUnresolvedIssuesPath)},
                       test::FakeReply::json(issuesReply(12)));
        MyApp app{run.services(),
                  [](const QString& key) { return QStringLiteral(KESTRO_SOURCE_DIR "/") + key; }};
        app.resize(c.size);
        app.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
        run.clock.advance(3s);
        auto* screen = dynamic_cast<MainScreen*>(app.navigator().topScreen());
        ASSERT_NE(screen, nullptr);
        screen->tracker().refreshIssues();
        run.clock.runPending();

        // One booking Jira takes, one it refuses, one that cannot reach it, and one that
        // cannot be saved.
        run.http.queue({"POST", remote::worklogPath("KT-101")},
                       test::FakeReply::json(R"({"id":"1"})", 201));
        run.http.queue({"POST", remote::worklogPath("KT-102")},
                       test::FakeReply::json(R"({"errorMessages":["Issue Does Not Exist"]})", 404));
        for (int i = 0; i < 10; ++i) {
            run.http.queue({"POST", remote::worklogPath("KT-103")}, test::FakeReply::notSent());
        }
        for (const char* key : {"KT-101", "KT-102", "KT-103"}) {
            screen->tracker().changeJiraTask(key);
            run.clock.advance(10min);
        }
        screen->tracker().changeJiraTask("KT-104");
        run.clock.advance(10min);
        // A folder in the file's place: no write of it can replace it, on any system.
        ASSERT_TRUE(QFile::remove(run.outboxPath));
        ASSERT_TRUE(QDir().mkdir(run.outboxPath));
        screen->tracker().changeJiraTask("");
        run.clock.runPending();
        auto* cannotSave = screen->findChild<QLabel*>(QStringLiteral("cannotSave"));
        ASSERT_NE(cannotSave, nullptr);
        EXPECT_TRUE(
            cannotSave->text().startsWith(QStringLiteral("Записи о работе не удаётся сохранить: ")))
            << cannotSave->text().toStdString();
        // Another tracker keeping the folder and a disk that cannot be written never meet
        // (the outbox then writes nothing), but the screen is laid out for both at once, with
        // a long folder.
        auto* keptElsewhere = screen->findChild<QLabel*>(QStringLiteral("keptElsewhere"));
        ASSERT_NE(keptElsewhere, nullptr);
        booking::OutboxSummary elsewhere;
        elsewhere.keptElsewhere = booking::OutboxLock::Holder{4242, "IVAN-PETROV-PC"};
        elsewhere.folder = "C:\\Users\\ivan.petrov\\AppData\\Roaming\\kestro\\kestro_time_tracker";
        keptElsewhere->setText(QString::fromStdString(booking::keptElsewhereLine(elsewhere)));
        keptElsewhere->show();
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }

        const QStringList lines = {
            QStringLiteral("Текущая задача: \nПоследнее сохранение в Jira: 0 минут назад"),
            QStringLiteral("Сегодня в Jira: 10 мин"),
            QStringLiteral("Остановить трекинг"),
            QStringLiteral("Обновить список задач"),
            QStringLiteral("Настройки"),
            QStringLiteral("Состояние:"),
            QStringLiteral("Токен Jira задан."),
            QStringLiteral("Ваш аккаунт: ivan.petrov@kestro.example"),
            QStringLiteral("Соединение установлено"),
            cannotSave->text(),
            keptElsewhere->text(),
            QStringLiteral("Ожидают отправки в Jira: 2"),
            QStringLiteral("Не приняты Jira: 1"),
            QStringLiteral("Скачать приложение"),
        };
        for (const QString& text : lines) {
            QWidget* line = showing(*screen, text);
            ASSERT_NE(line, nullptr) << text.toStdString();
            EXPECT_TRUE(line->isVisible()) << text.toStdString();
            const QRect inWindow(line->mapTo(&app, QPoint()), line->size());
            EXPECT_TRUE(app.rect().contains(inWindow))
                << text.toStdString() << " lies at " << inWindow.y() << ".." << inWindow.bottom()
                << " of a window " << app.height() << " high";
            EXPECT_EQ(line->visibleRegion(), QRegion(line->rect()))
                << text.toStdString() << " is cut off";
        }
        auto* page = screen->findChild<QScrollArea*>(QStringLiteral("pageScroller"));
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->verticalScrollBar()->isVisible()) << "the page scrolls";
        auto* issues = screen->findChild<QScrollArea*>(QStringLiteral("issueList"));
        ASSERT_NE(issues, nullptr);
        EXPECT_TRUE(issues->verticalScrollBar()->isVisible()) << "twelve rows fit in the list";
        EXPECT_GE(issues->viewport()->height(), 4 * issues->fontMetrics().lineSpacing())
            << "the list is squeezed to fewer than four lines";

        const QString folder = QStringLiteral(KESTRO_BUILD_DIR "/screenshots");
        QDir().mkpath(folder);
        app.grab().save(folder + QStringLiteral("/main-screen-every-line-%1x%2.png")
                                     .arg(c.size.width())
                                     .arg(c.size.height()));
    }
}

}  // namespace
}  // namespace kestro::app::screens
