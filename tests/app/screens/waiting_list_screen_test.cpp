// The list of bookings that have not reached Jira, as the user opens it from the main
// screen: what each row says, and what its buttons do.
#include "app/screens/waiting_list_screen.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <chrono>

#include "app/my_app.h"
#include "app/remote/jira_protocol.h"
#include "app/screens/main_screen.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app::screens {
namespace {

using namespace std::chrono_literals;

// Two intervals of ten minutes on the main screen: Jira cannot be reached for KT-1's and
// says KT-3 does not exist; then the list, opened from the main screen's line.
struct WaitingList : ::testing::Test, test::TrackerHarness {
    // The steps run in order: the token "pat" is stored before the sign-in is queued, and the 3 s
    // advance lets the sign-in finish so that the top screen is the main screen. If the top screen
    // were another type, dynamic_cast would leave main null.
    WaitingList() {
        clock.setZone({3h, "MSK"});
        credentials.entries["jiraToken"] = "pat";
        queueSignIn();
        app.resize(900, 800);
        clock.advance(3s);
        main = dynamic_cast<MainScreen*>(app.navigator().topScreen());
        // Twenty not-sent replies are queued for KT-1 so that its first send and later tries
        // inside a test keep failing for lack of connection. The single 404 for KT-3 is what makes
        // that booking refused.
        for (int i = 0; i < 20; ++i) {
            http.queue({"POST", remote::worklogPath("KT-1")}, test::FakeReply::notSent());
        }
        http.queue({"POST", remote::worklogPath("KT-3")},
                   test::FakeReply::json(R"({"errorMessages":["Issue Does Not Exist"]})", 404));
        // 3 s plus 57 s puts the first interval start on a whole minute, which is why the row
        // titles read 11:01–11:11 and 11:11–11:21.
        clock.advance(57s);  // 08:01 UTC, 11:01 in Moscow
        // Each change of task closes the running interval and opens the next. So KT-1 runs from
        // 11:01 to 11:11 and KT-3 from 11:11 to 11:21, ten minutes each, which gives the "10 мин"
        // in the titles.
        for (const char* key : {"KT-1", "KT-3"}) {
            main->tracker().changeJiraTask(key);
            clock.advance(10min);
        }
        // An empty task ends KT-3's interval without starting a new one. runPending then lets both
        // bookings go out and meet their queued replies.
        main->tracker().changeJiraTask("");
        clock.runPending();
    }

    // Because ASSERT_* in a helper only returns from the helper, a missing button or screen leaves
    // list null. The calling test carries on and fails when it uses list.
    void open(const QString& line) {
        QPushButton* opener = buttonOf(*main, line);
        ASSERT_NE(opener, nullptr);
        opener->click();
        clock.runPending();
        list = dynamic_cast<WaitingListScreen*>(app.navigator().topScreen());
        ASSERT_NE(list, nullptr);
    }

    // Searches all descendants and returns the first button whose text matches exactly and that is
    // not hidden, or null. Skipping hidden buttons is what lets a count line the main screen has
    // hidden read as absent.
    static QPushButton* buttonOf(const QWidget& parent, const QString& text) {
        for (QPushButton* candidate : parent.findChildren<QPushButton*>()) {
            if (candidate->text() == text && !candidate->isHidden()) {
                return candidate;
            }
        }
        return nullptr;
    }

    // Each row's texts, top to bottom, and its buttons.
    struct Shown {
        std::vector<QString> texts;
        std::vector<QString> buttons;
    };
    // Rows are the widgets named waitingBooking, in the order findChildren returns them. Labels
    // and buttons keep their child order, so texts[0] is a row's title and texts[1] is its reason.
    std::vector<Shown> rows() const {
        std::vector<Shown> shown;
        for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("waitingBooking"))) {
            Shown one;
            for (QLabel* label : row->findChildren<QLabel*>()) {
                one.texts.push_back(label->text());
            }
            for (QPushButton* button : row->findChildren<QPushButton*>()) {
                one.buttons.push_back(button->text());
            }
            shown.push_back(one);
        }
        return shown;
    }

    // Returns the row with any label equal to title, or null. Here a title holds the issue, date,
    // interval and minutes, which is unique for each booking.
    QWidget* rowOf(const QString& title) const {
        for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("waitingBooking"))) {
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (label->text() == title) {
                    return row;
                }
            }
        }
        return nullptr;
    }

    test::ConsoleCapture console;
    // The second argument maps a resource key to a path under KESTRO_SOURCE_DIR, so the app reads
    // its files from the source tree.
    MyApp app{services(),
              [](const QString& key) { return QStringLiteral(KESTRO_SOURCE_DIR "/") + key; }};
    MainScreen* main = nullptr;
    WaitingListScreen* list = nullptr;
};

TEST_F(WaitingList, EachRowSaysItsIssueIntervalMinutesAndWhyItWaits) {
    // The line counts only KT-1 as waiting, yet the list also shows refused KT-3, KT-1 first. The
    // retry time is checked only up to the hour, since its minute is not pinned down here.
    open(QStringLiteral("Ожидают отправки в Jira: 1"));
    const std::vector<Shown> shown = rows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].texts[0], QStringLiteral("KT-1 · 15.12.2026 11:01–11:11 · 10 мин"));
    EXPECT_TRUE(
        shown[0].texts[1].startsWith(QStringLiteral("нет связи с Jira; следующая попытка в 11:")))
        << shown[0].texts[1].toStdString();
    // A booking waiting for a connection is retried without the user, so its row has no buttons.
    // Only the refused booking offers sending again and removing.
    EXPECT_TRUE(shown[0].buttons.empty()) << "it goes by itself";
    EXPECT_EQ(shown[1].texts,
              (std::vector<QString>{QStringLiteral("KT-3 · 15.12.2026 11:11–11:21 · 10 мин"),
                                    QStringLiteral("задача не найдена в Jira (статус 404)")}));
    EXPECT_EQ(shown[1].buttons,
              (std::vector<QString>{QStringLiteral("Отправить снова"), QStringLiteral("Удалить")}));
}

TEST_F(WaitingList, TheUserRemovesOrSendsAgainWhatWaitsForHim) {
    // Opening from the refused-count line leads to the same list.
    open(QStringLiteral("Не приняты Jira: 1"));
    QWidget* refused = rowOf(QStringLiteral("KT-3 · 15.12.2026 11:11–11:21 · 10 мин"));
    ASSERT_NE(refused, nullptr);

    // Sent again, and refused again: the same row comes back.
    http.queue({"POST", remote::worklogPath("KT-3")},
               test::FakeReply::json(R"({"errorMessages":["Issue Does Not Exist"]})", 404));
    // Sending again posts KT-3 a second time, which makes the count 2, and the second queued 404
    // refuses it again. The row is then looked up anew rather than reusing the old pointer.
    buttonOf(*refused, QStringLiteral("Отправить снова"))->click();
    clock.runPending();
    EXPECT_EQ(http.count({"POST", remote::worklogPath("KT-3")}), 2);
    refused = rowOf(QStringLiteral("KT-3 · 15.12.2026 11:11–11:21 · 10 мин"));
    ASSERT_NE(refused, nullptr);

    // Removing drops KT-3's row and leaves KT-1's. The log gives the booking's length in seconds:
    // ten minutes is 600 s.
    buttonOf(*refused, QStringLiteral("Удалить"))->click();
    clock.runPending();
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_TRUE(console.containsLineStartingWith("Booking removed by the user: KT-3, 600 s"));

    // Back on the main screen, the refused line is hidden or gone, while the waiting count for
    // KT-1 still reads 1.
    app.navigator().pop();
    clock.runPending();
    EXPECT_EQ(buttonOf(*main, QStringLiteral("Не приняты Jira: 1")), nullptr);
    EXPECT_NE(buttonOf(*main, QStringLiteral("Ожидают отправки в Jira: 1")), nullptr);
}

TEST_F(WaitingList, ItFollowsTheOutboxWhileOpenAndSaysWhenAllHaveGone) {
    // The all-sent label exists from the start but stays hidden while any row remains.
    open(QStringLiteral("Ожидают отправки в Jira: 1"));
    QLabel* allSent = nullptr;
    for (QLabel* label : list->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Все записи о работе отправлены в Jira.")) {
            allSent = label;
        }
    }
    ASSERT_NE(allSent, nullptr);
    EXPECT_TRUE(allSent->isHidden());
    // Clearing drops the KT-1 failures still queued, so the 201 is the next reply. tryNow sends at
    // once instead of at the retry time.
    http.clear();
    http.queue({"POST", remote::worklogPath("KT-1")}, test::FakeReply::json(R"({"id":"1"})", 201));
    bookings.tryNow();
    clock.runPending();
    // With KT-1 accepted and KT-3 removed, the list that is still open empties and shows the label
    // without being reopened.
    buttonOf(*rowOf(QStringLiteral("KT-3 · 15.12.2026 11:11–11:21 · 10 мин")),
             QStringLiteral("Удалить"))
        ->click();
    clock.runPending();
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(allSent->isHidden());
}

// Several rows have the same buttons: screen readers find them by their text and tell
// them apart by the row they belong to.
TEST_F(WaitingList, EveryButtonIsFoundByItsVisibleTextAndSaysWhichBooking) {
    // findChildren covers the whole list, so the total of two buttons also proves that KT-1's row
    // has none. The description of the remove button is its row's title, which tells same-named
    // buttons apart.
    open(QStringLiteral("Не приняты Jira: 1"));
    int buttons = 0;
    for (QPushButton* button : list->findChildren<QPushButton*>()) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), button->text());
        if (button->text() == QStringLiteral("Удалить")) {
            EXPECT_EQ(accessible->text(QAccessible::Description),
                      QStringLiteral("KT-3 · 15.12.2026 11:11–11:21 · 10 мин"));
        }
        EXPECT_TRUE(accessible->actionInterface() != nullptr &&
                    accessible->actionInterface()->actionNames().contains(
                        QAccessibleActionInterface::pressAction()));
        ++buttons;
    }
    EXPECT_EQ(buttons, 2) << "the two of the refused booking";
}

}  // namespace
}  // namespace kestro::app::screens
