// The settings screen's state without its widgets: what it loads, what it saves and how
// it names the time zone.
#include "app/profile/profile_screen_state.h"

#include <gtest/gtest.h>

#include <QFile>
#include <chrono>

#include "tests/support/console_capture.h"
#include "tests/support/tracker_harness.h"
#include "tests/support/url_recorder.h"

namespace kestro::app::profile {
namespace {

using namespace std::chrono_literals;
using Field = ProfileScreenState::Field;

// Records what the state asks of the route stack.
struct RecordingNavigation final : navigation::Navigation {
    // Each call is kept as text in the order made, so a test can compare the whole sequence of
    // route changes at once.
    std::vector<std::string> calls;
    void pushNamed(const std::string& route) override { calls.push_back("push " + route); }
    void replaceAllNamed(const std::string& route) override {
        calls.push_back("replace all " + route);
    }
    void pop() override { calls.push_back("pop"); }
};

// formatZoneOffset writes the sign only when negative, the hours with no padding, then two-digit
// minutes and seconds and six-digit microseconds; so -30min has zero hours yet keeps its minus as
// "-0:30:00.000000", and 1h + 2s + 3us fills the last field as "000003".
TEST(ZoneOffset, HoursWithoutLeadingZeroThenMinutesSecondsAndMicroseconds) {
    const std::pair<base::Microseconds, const char*> cases[] = {
        {3h, "3:00:00.000000"},
        {-5h, "-5:00:00.000000"},
        {5h + 45min, "5:45:00.000000"},
        {2h, "2:00:00.000000"},
        {0h, "0:00:00.000000"},
        {-30min, "-0:30:00.000000"},
        {14h, "14:00:00.000000"},
        {-9h - 30min, "-9:30:00.000000"},
        {1h + 2s + 3us, "1:00:02.000003"},
    };
    for (const auto& [offset, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(formatZoneOffset(offset), text);
    }
}

// The harness supplies services(), the clock, the credential and settings stores, settingsPath and
// channels; members are built in declaration order, so navigation must stay above state, which is
// given a reference to it.
class ProfileStateTest : public ::testing::Test, protected test::TrackerHarness {
protected:
    // Overwrites the settings file before initState() reads it; a failed ASSERT here returns only
    // from this helper, not from the test.
    void writeSettings(const QByteArray& content) {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    RecordingNavigation navigation;
    test::ConsoleCapture console;
    ProfileScreenState state{services(), navigation};
};

TEST_F(ProfileStateTest, OpensWithTheStoredTextsAndNoDefaults) {
    // Only the five kestro.* keys the screen shows are read; kestro.macaddr is not one of its
    // fields, and the dinner keys, absent here, load as empty text rather than a default.
    writeSettings(
        R"({"kestro.startAt":"08:00","kestro.endAt":"","kestro.awayAfterMinutes":"5","kestro.macaddr":"m"})");
    credentials.entries["jiraToken"] = "pat-1";
    state.initState();
    // initState() only starts the load; text typed before runPending() is overwritten when the
    // load lands, so StartAt ends up "08:00".
    state.setText(Field::StartAt, "typed before the load");
    clock.runPending();
    // The index order follows Field's own: JiraToken (from the credential store, not the file),
    // StartAt, EndAt, DinnerStartAt, DinnerEndAt, AwayAfterMinutes; the cast below depends on it.
    const std::array<const char*, 6> expected{"pat-1", "08:00", "", "", "", "5"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(state.text(static_cast<Field>(i)), expected[i]) << i;
    }
    // Typing during the load does not start a second one.
    EXPECT_EQ(state.loads(), 1);
}

// Nothing is trimmed: leading and trailing spaces reach the store as typed, the token goes both to
// the settings store and to the credential store, and only then are all routes replaced with "/".
TEST_F(ProfileStateTest, SaveWritesTheTextsExactlyAsTypedThenStartsANewMainScreen) {
    state.initState();
    clock.runPending();
    state.setText(Field::JiraToken, "new-token");
    state.setText(Field::StartAt, " 08:00");
    state.setText(Field::EndAt, "");
    state.setText(Field::DinnerStartAt, "12:00");
    state.setText(Field::DinnerEndAt, "13:00 ");
    state.setText(Field::AwayAfterMinutes, " 15");
    // The save is detached and driven to its end by runPending(); the checks below run only after
    // it has finished.
    state.save().detach();
    clock.runPending();
    EXPECT_EQ(store.getText("jiraToken"), std::optional<std::string>("new-token"));
    EXPECT_EQ(credentials.entries["jiraToken"], "new-token");
    EXPECT_EQ(store.getText("startAt"), std::optional<std::string>(" 08:00"));
    EXPECT_EQ(store.getText("endAt"), std::optional<std::string>(""));
    EXPECT_EQ(store.getText("dinnerStartAt"), std::optional<std::string>("12:00"));
    EXPECT_EQ(store.getText("dinnerEndAt"), std::optional<std::string>("13:00 "));
    EXPECT_EQ(store.getText("awayAfterMinutes"), std::optional<std::string>(" 15"));
    EXPECT_EQ(navigation.calls, std::vector<std::string>{"replace all /"});
}

TEST_F(ProfileStateTest, WithoutAStoreTheFieldsStayEmptyAndSaveWritesNothing) {
    // A lone "{" is not valid JSON, so the load fails, the fields stay empty, and the save,
    // finding no usable store, writes nothing and leaves the file byte for byte as it was.
    writeSettings("{");
    state.initState();
    clock.runPending();
    EXPECT_EQ(state.text(Field::StartAt), "");
    state.setText(Field::StartAt, "07:00");
    state.save().detach();
    clock.runPending();
    EXPECT_TRUE(navigation.calls.empty()) << "the screen stays open";
    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{"));
    // One line for the failed load and one for the failed save.
    EXPECT_EQ(console.lines().size(), 2u) << "both failures reach the console";
}

// timeZoneLine() reads the clock's zone at each call, so setZone() between iterations changes the
// line; the bracketed offset is formatZoneOffset's text for that zone.
TEST_F(ProfileStateTest, TimeZoneLineNamesTheZoneAndItsOffsetNow) {
    const std::pair<base::LocalZone, const char*> cases[] = {
        {{3h, "MSK"}, "Ваш часовой пояс: MSK (3:00:00.000000)"},
        {{-5h, "EST"}, "Ваш часовой пояс: EST (-5:00:00.000000)"},
        {{5h + 45min, "+0545"}, "Ваш часовой пояс: +0545 (5:45:00.000000)"},
        {{2h, "EET"}, "Ваш часовой пояс: EET (2:00:00.000000)"},
    };
    for (const auto& [zone, line] : cases) {
        SCOPED_TRACE(line);
        clock.setZone(zone);
        EXPECT_EQ(state.timeZoneLine(), line);
    }
}

TEST_F(ProfileStateTest, CreateTokenOpensJirasTokenPage) {
    // The recorder takes what is opened through the harness's channels; the expected URL is the
    // token page under the harness's Jira address.
    test::UrlRecorder urls(channels);
    state.openTokenPage();
    clock.runPending();
    EXPECT_EQ(urls.opened,
              std::vector<std::string>{
                  "https://jira.test/secure/ViewProfile.jspa?selectedTab=com.atlassian."
                  "pats.pats-plugin:jira-user-personal-access-tokens"});
}

}  // namespace
}  // namespace kestro::app::profile
