#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/tracker/main_screen_state.h"

namespace kestro::app::tray {

// How many of the issues chosen last the tray offers.
inline constexpr std::size_t kRecentIssueCount = 5;

// What the tray shows of the tracker at one moment.
struct TrayView {
    // Whether a tracker is there to switch; none before the main screen or after its end.
    bool following = false;
    std::string taskKey;       // "" while no task runs
    std::int64_t minutes = 0;  // of the running interval, as the main screen counts them
    // The issues chosen last, newest first, and the rows of the list shown now (which
    // name the issues they hold).
    std::vector<std::string> recent;
    std::vector<tracker::IssueRow> rows;
};

enum class TrayAction { None, SwitchTo, Stop, OpenWindow, Quit };

// One line of the tray's menu; a separator has no text.
struct TrayMenuEntry {
    std::string text;
    TrayAction action = TrayAction::None;
    std::string issueKey;  // the issue SwitchTo switches to
    bool enabled = true;
    bool checkable = false;
    bool checked = false;

    bool separator() const { return text.empty(); }
    bool operator==(const TrayMenuEntry&) const = default;
};

// "KT-2 · 17 мин" while a task runs, "Трекинг выключен" otherwise.
std::string toolTip(const TrayView& view);

// The running task (not a control), the recent issues (the running one checked), then
// "Остановить трекинг", "Открыть окно" and "Выход".
std::vector<TrayMenuEntry> menuEntries(const TrayView& view);

// The list after `chosen` was chosen: it first, no other copy of it, at most
// kRecentIssueCount. Stopping (""), or a key that the stored list could not hold (one with
// white space), leaves it as it is.
std::vector<std::string> recentIssuesAfter(std::vector<std::string> recent,
                                           const std::string& chosen);

// The stored form: the keys separated by spaces. Reading takes what the file holds
// however it was edited: no empty entries, no duplicates, at most kRecentIssueCount.
std::vector<std::string> parseRecentIssues(const std::string& stored);
std::string recentIssuesText(const std::vector<std::string>& recent);

}  // namespace kestro::app::tray
