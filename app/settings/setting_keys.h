#pragma once

namespace kestro::app::settings {

// One stored setting: the key it is kept under and the value the tracker works with
// while the key is absent. A key that holds the empty text reads as the empty text.
struct Setting {
    const char* key;
    const char* trackerDefault;
};

inline constexpr Setting kJiraToken{"jiraToken", ""};
inline constexpr Setting kStartAt{"startAt", "09:30"};
inline constexpr Setting kEndAt{"endAt", "18:30"};
inline constexpr Setting kDinnerStartAt{"dinnerStartAt", "13:30"};
inline constexpr Setting kDinnerEndAt{"dinnerEndAt", "14:30"};
// Minutes without input after which the user counts as away; "0" never.
inline constexpr Setting kAwayAfterMinutes{"awayAfterMinutes", "10"};
// The issues chosen last, newest first, separated by spaces: the tray's menu offers them.
inline constexpr Setting kRecentIssues{"recentIssues", ""};
// Made once per installation by the tracker's start-up.
inline constexpr Setting kMacaddr{"macaddr", ""};

}  // namespace kestro::app::settings
