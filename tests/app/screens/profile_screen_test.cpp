// The settings screen as the user meets it, offscreen: its fields, typing, saving into a
// new main screen, and leaving by the back control.
#include "app/screens/profile_screen.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <chrono>

#include "app/my_app.h"
#include "app/screens/main_screen.h"
#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"

namespace kestro::app::screens {
namespace {

using namespace std::chrono_literals;
using Field = profile::ProfileScreenState::Field;
using tracker::MainScreenState;

// The fixture is also the harness, so its clock, store, http and services() exist before any
// member here is built. Members are built in declaration order, so console is in place before app
// and is destroyed after it, covering all of the app's output.
class ProfileScreenTest : public ::testing::Test, protected test::TrackerHarness {
protected:
    // The window must be active, not just shown, because the floating-label test depends on real
    // focus changes. The profile route is pushed on top of whatever screen the app starts with,
    // and runPending lets the push finish before topScreen() is cast.
    void SetUp() override {
        app.resize(900, 800);
        app.show();
        app.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&app)) << "focus needs an active window";
        clock.advance(3s);
        app.navigator().pushNamed("/profile");
        clock.runPending();
        screen = dynamic_cast<ProfileScreen*>(app.navigator().topScreen());
        ASSERT_NE(screen, nullptr);
    }

    // Returns null while the top screen is not a MainScreen, for example while the profile screen
    // is still open. Tests compare the pointers it returns to tell a kept tracker from a new one.
    MainScreenState* mainTracker() {
        auto* main = dynamic_cast<MainScreen*>(app.navigator().topScreen());
        return main != nullptr ? &main->tracker() : nullptr;
    }

    // selectAll makes the typed text replace whatever the field held. keyClicks sends nothing for
    // an empty string, so Delete then clears the selection: a field holding 09:30 and typed ""
    // ends up empty.
    void type(Field field, const QString& text) {
        QLineEdit& edit = screen->field(field).edit();
        edit.setFocus();
        edit.selectAll();
        QTest::keyClicks(&edit, text);
        if (text.isEmpty()) {
            QTest::keyClick(&edit, Qt::Key_Delete);
        }
    }

    // Looked up by object name on each call, so it follows whichever ProfileScreen `screen`
    // currently points to.
    QPushButton* saveButton() const {
        return screen->findChild<QPushButton*>(QStringLiteral("saveSettings"));
    }

    test::ConsoleCapture console;
    MyApp app{services(),
              [](const QString& key) { return QStringLiteral(KESTRO_SOURCE_DIR "/") + key; }};
    // Set in SetUp, and set again by tests that pop and push the profile route, because each push
    // builds a new screen.
    ProfileScreen* screen = nullptr;
};

// Field values 0 to 5 are cast from the index, so the order of `labels` must match the enum. Each
// label is checked as the visible text and as the accessible name.
TEST_F(ProfileScreenTest, FirstRunShowsSixEmptyFieldsWithTheirLabelsInside) {
    const std::array<const char*, 6> labels{
        "Jira Personal Access Token", "09:30", "18:30", "13:30", "14:30", "10"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        OutlinedTextField& field = screen->field(static_cast<Field>(i));
        EXPECT_EQ(field.edit().text(), QString());
        EXPECT_EQ(field.label().text(), QString::fromUtf8(labels[i]));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(&field.edit())->text(QAccessible::Name),
                  QString::fromUtf8(labels[i]));
    }
    EXPECT_EQ(screen->field(Field::JiraToken).edit().echoMode(), QLineEdit::Password);
    EXPECT_EQ(screen->field(Field::StartAt).edit().echoMode(), QLineEdit::Normal);
}

// Focus goes to the save button first, so the field starts empty and unfocused with its label
// inside. The label floats when the field gets focus, and it stays up once the field holds text,
// even after focus leaves.
TEST_F(ProfileScreenTest, LabelStandsInsideOnlyWhileTheFieldIsEmptyAndUnfocused) {
    OutlinedTextField& field = screen->field(Field::EndAt);
    saveButton()->setFocus();
    EXPECT_FALSE(field.labelFloats());
    const int inside = field.label().y();
    field.edit().setFocus();
    EXPECT_TRUE(field.labelFloats());
    EXPECT_LT(field.label().y(), inside) << "a floating label moves onto the outline";
    QTest::keyClicks(&field.edit(), QStringLiteral("19:00"));
    saveButton()->setFocus();
    EXPECT_TRUE(field.labelFloats()) << "a field with text keeps its label on the outline";
}

// The identifier is read before saving so that it can be compared with the new tracker's. EndAt is
// never typed, so it is saved empty. The last request's first header shows that the new main
// screen already talks to the server with the new token.
TEST_F(ProfileScreenTest, SavingStartsANewMainScreenThatWorksWithTheTextsAsTyped) {
    const std::string macaddr = store.getText("macaddr").value_or("");
    type(Field::JiraToken, QStringLiteral("new-token"));
    type(Field::StartAt, QStringLiteral(" 08:00"));
    type(Field::DinnerEndAt, QStringLiteral("15:00"));
    saveButton()->click();
    clock.runPending();
    EXPECT_EQ(app.navigator().routeNames(), std::vector<std::string>{"/"});
    MainScreenState* fresh = mainTracker();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->fields().jiraToken, "new-token");
    EXPECT_EQ(fresh->fields().startAt, " 08:00") << "stored as typed, leading space and all";
    EXPECT_EQ(fresh->fields().endAt, "") << "an empty time stays empty, without the default";
    EXPECT_EQ(fresh->fields().dinnerEndAt, "15:00");
    EXPECT_EQ(fresh->awayAfter(), 10min) << "saved empty: the default, said so";
    EXPECT_EQ(fresh->reporter().macaddr(), macaddr) << "the device keeps its identifier";
    EXPECT_EQ(http.sent.back().headers.at(0).value, "Bearer new-token");
}

// Three routes that involve no key presses. insertText at position 0 into the empty field gives
// "3". The store holds each value, and the new tracker reads 3 as three minutes away.
TEST_F(ProfileScreenTest, WhatAFieldShowsIsSavedHoweverTheTextGotThere) {
    // Assistive technology sets a field's text as a program does, without a key press:
    // through the accessible text interface (AT-SPI's set-text, UI Automation's SetValue),
    // or as setText.
    QAccessibleInterface* away =
        QAccessible::queryAccessibleInterface(&screen->field(Field::AwayAfterMinutes).edit());
    // Both interfaces are asserted before use, because the insert below goes through the
    // editable-text interface.
    ASSERT_NE(away, nullptr);
    ASSERT_NE(away->editableTextInterface(), nullptr);
    away->editableTextInterface()->insertText(0, QStringLiteral("3"));
    QAccessible::queryAccessibleInterface(&screen->field(Field::StartAt).edit())
        ->setText(QAccessible::Value, QStringLiteral("08:15"));
    screen->field(Field::EndAt).edit().setText(QStringLiteral("17:15"));
    saveButton()->click();
    clock.runPending();
    EXPECT_EQ(store.getText("awayAfterMinutes"), std::optional<std::string>("3"));
    EXPECT_EQ(store.getText("startAt"), std::optional<std::string>("08:15"));
    EXPECT_EQ(store.getText("endAt"), std::optional<std::string>("17:15"));
    MainScreenState* fresh = mainTracker();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->awayAfter(), 3min);
}

// Goes to the main screen, gives it a task, reopens settings and types without saving. Back must
// return to the same tracker object with its task unchanged, and startAt must never reach the
// store.
TEST_F(ProfileScreenTest, BackLeavesTheStoreAndTheRunningTrackerAsTheyWere) {
    app.navigator().pop();
    MainScreenState* running = mainTracker();
    ASSERT_NE(running, nullptr);
    running->changeJiraTask("KT-1");
    app.navigator().pushNamed("/profile");
    clock.runPending();
    screen = dynamic_cast<ProfileScreen*>(app.navigator().topScreen());
    type(Field::StartAt, QStringLiteral("07:00"));
    screen->findChild<QToolButton*>(QStringLiteral("backButton"))->click();
    clock.runPending();
    EXPECT_EQ(app.navigator().routeNames(), std::vector<std::string>{"/"});
    EXPECT_EQ(mainTracker(), running);
    EXPECT_EQ(running->fields().jiraTaskName, "KT-1");
    EXPECT_EQ(store.getText("startAt"), std::nullopt);
}

// The zone is changed before the screen is reopened, so the new screen is built under the EET
// zone. The expected line shows the two-hour offset as 2:00:00.000000.
TEST_F(ProfileScreenTest, TimeZoneLineShowsTheZoneOfTheClock) {
    clock.setZone({2h, "EET"});
    app.navigator().pop();
    app.navigator().pushNamed("/profile");
    clock.runPending();
    screen = dynamic_cast<ProfileScreen*>(app.navigator().topScreen());
    auto* line = screen->findChild<QLabel*>(QStringLiteral("timeZone"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Ваш часовой пояс: EET (2:00:00.000000)"));
}

}  // namespace
}  // namespace kestro::app::screens
