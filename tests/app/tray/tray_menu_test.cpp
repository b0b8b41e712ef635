// The tray's texts and menu from the tracker's state and the recent issues, and the recent
// list as choices change it and as the settings file holds it.
#include "app/tray/tray_menu.h"

#include <gtest/gtest.h>

namespace kestro::app::tray {
namespace {

using Strings = std::vector<std::string>;

// toolTip gets a view whose only varying parts are the key and the minutes: a non-empty key shows
// the key and minutes as counted, and an empty key shows the stopped text whatever the minutes.
TEST(TrayMenu, ToolTipNamesTheRunningTaskAndItsMinutes) {
    struct Case {
        std::string key;
        std::int64_t minutes;
        std::string expected;
    };
    const Case cases[] = {
        {"KT-2", 17, "KT-2 · 17 мин"},
        {"KT-2", 0, "KT-2 · 0 мин"},
        {"ABC_1-1234", 605, "ABC_1-1234 · 605 мин"},
        // A clock set back makes the minutes negative: they are shown as counted.
        {"KT-2", -3, "KT-2 · -3 мин"},
        {"", 17, "Трекинг выключен"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The first flag is true and both lists are empty, so only the key and the minutes decide
        // the text.
        EXPECT_EQ(toolTip({true, c.key, c.minutes, {}, {}}), c.expected);
    }
}

// The entries a panel shows, in order: text, enabled, checked (separators as "").
std::vector<std::tuple<std::string, bool, bool>> shown(const std::vector<TrayMenuEntry>& entries) {
    // Only text and the enabled and checked flags are kept, so a whole menu compares in one
    // EXPECT_EQ; actions and issue keys are checked separately below.
    std::vector<std::tuple<std::string, bool, bool>> result;
    for (const TrayMenuEntry& entry : entries) {
        result.emplace_back(entry.text, entry.enabled, entry.checked);
    }
    return result;
}

// The view seems to be {tracker present, running key, minutes, recent keys, issue rows}. The cases
// show the following: the header is always disabled, each recent key gets an entry, and the
// running key's entry is checked. A key with a matching row shows that row's text. Stop is enabled
// only while a key runs. Without a tracker the recent entries are disabled, but the window and
// exit entries are not. An empty recent list adds no second separator.
TEST(TrayMenu, EntriesFollowTheTaskTheRecentIssuesAndTheTracker) {
    using Shown = std::vector<std::tuple<std::string, bool, bool>>;
    // The only row is for KT-3, so only that recent entry shows a title instead of the bare key.
    const std::vector<tracker::IssueRow> rows{{"KT-3", 0, "KT-3 - Отчёт за квартал"}};
    struct Case {
        const char* name;
        TrayView view;
        Shown expected;
    };
    const Case cases[] = {
        {"first start: nothing chosen ever, no tracker yet",
         {false, "", 0, {}, {}},
         {{"Трекинг выключен", false, false},
          {"", true, false},
          {"Остановить трекинг", false, false},
          {"Открыть окно", true, false},
          {"Выход", true, false}}},
        {"a task runs: it is named and checked among the recent, and can be stopped",
         {true, "KT-2", 5, {"KT-2", "KT-3", "KT-1"}, rows},
         {{"Текущая задача: KT-2", false, false},
          {"", true, false},
          {"KT-2", true, true},
          {"KT-3 - Отчёт за квартал", true, false},
          {"KT-1", true, false},
          {"", true, false},
          {"Остановить трекинг", true, false},
          {"Открыть окно", true, false},
          {"Выход", true, false}}},
        {"stopped: nothing checked, nothing to stop",
         {true, "", 0, {"KT-2"}, {}},
         {{"Трекинг выключен", false, false},
          {"", true, false},
          {"KT-2", true, false},
          {"", true, false},
          {"Остановить трекинг", false, false},
          {"Открыть окно", true, false},
          {"Выход", true, false}}},
        {"no tracker to switch (before the main screen): the window and the exit still work",
         {false, "", 0, {"KT-2"}, {}},
         {{"Трекинг выключен", false, false},
          {"", true, false},
          {"KT-2", false, false},
          {"", true, false},
          {"Остановить трекинг", false, false},
          {"Открыть окно", true, false},
          {"Выход", true, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(menuEntries(c.view)), c.expected);
    }
    // In the running case's nine entries: 0 is the header, 3 is KT-3, 6 is stop, 7 opens the
    // window and 8 quits.
    const std::vector<TrayMenuEntry> entries = menuEntries(cases[1].view);
    EXPECT_EQ(entries[3].action, TrayAction::SwitchTo);
    EXPECT_EQ(entries[3].issueKey, "KT-3");
    EXPECT_TRUE(entries[3].checkable);
    EXPECT_EQ(entries[6].action, TrayAction::Stop);
    EXPECT_EQ(entries[7].action, TrayAction::OpenWindow);
    EXPECT_EQ(entries[8].action, TrayAction::Quit);
    EXPECT_EQ(entries[0].action, TrayAction::None);
}

// recentIssuesAfter puts the chosen key first and removes its older copy, then keeps at most five.
// An empty key, or one with a space or a line break, leaves the list unchanged, because the stored
// text separates keys by white space.
TEST(TrayMenu, RecentListPutsTheChoiceFirstOnceAndKeepsFive) {
    struct Case {
        const char* name;
        Strings before;
        std::string chosen;
        Strings after;
    };
    const Case cases[] = {
        {"the first choice", {}, "KT-1", {"KT-1"}},
        {"a new one goes first", {"KT-1", "KT-2"}, "KT-3", {"KT-3", "KT-1", "KT-2"}},
        {"one already there moves first, no copy",
         {"KT-1", "KT-2", "KT-3"},
         "KT-3",
         {"KT-3", "KT-1", "KT-2"}},
        {"the first chosen again stays as it is", {"KT-1", "KT-2"}, "KT-1", {"KT-1", "KT-2"}},
        {"the sixth pushes the oldest out",
         {"KT-5", "KT-4", "KT-3", "KT-2", "KT-1"},
         "KT-6",
         {"KT-6", "KT-5", "KT-4", "KT-3", "KT-2"}},
        {"a stop is no choice", {"KT-1"}, "", {"KT-1"}},
        {"a key the stored list could not hold is left out", {"KT-1"}, "KT 2", {"KT-1"}},
        {"nor one with a line break", {"KT-1"}, "KT-2\n", {"KT-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recentIssuesAfter(c.before, c.chosen), c.after);
        // Every resulting list must survive being written as text and parsed back unchanged.
        EXPECT_EQ(parseRecentIssues(recentIssuesText(c.after)), c.after);
    }
}

// parseRecentIssues splits on any run of white space and keeps only the first copy of a key. It
// then takes the first five: "A-1 A-1 A-2 … A-6" becomes A-1..A-6 and then A-1..A-5.
TEST(TrayMenu, StoredListIsReadHoweverTheFileWasEdited) {
    struct Case {
        const char* name;
        std::string stored;
        Strings expected;
    };
    const Case cases[] = {
        {"nothing stored", "", {}},
        {"as written", "KT-3 KT-1", {"KT-3", "KT-1"}},
        {"any white space between", "  KT-3\t\tKT-1\nKT-2  ", {"KT-3", "KT-1", "KT-2"}},
        {"duplicates: the first place counts", "KT-1 KT-2 KT-1", {"KT-1", "KT-2"}},
        {"more than five: the first five",
         "A-1 A-2 A-3 A-4 A-5 A-6 A-7",
         {"A-1", "A-2", "A-3", "A-4", "A-5"}},
        {"five after duplicates",
         "A-1 A-1 A-2 A-3 A-4 A-5 A-6",
         {"A-1", "A-2", "A-3", "A-4", "A-5"}},
        {"only white space", " \n\t ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseRecentIssues(c.stored), c.expected);
    }
    // The text form joins keys with single spaces, and an empty list becomes an empty string.
    EXPECT_EQ(recentIssuesText({"KT-3", "KT-1"}), "KT-3 KT-1");
    EXPECT_EQ(recentIssuesText({}), "");
}

}  // namespace
}  // namespace kestro::app::tray
