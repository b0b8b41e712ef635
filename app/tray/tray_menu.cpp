#include "app/tray/tray_menu.h"

#include <algorithm>
#include <sstream>

namespace kestro::app::tray {

namespace {

bool holdsWhiteSpace(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

// The row's "KEY - summary" where the list shows the issue, else the key alone.
std::string issueText(const TrayView& view, const std::string& key) {
    const auto row = std::find_if(view.rows.begin(), view.rows.end(),
                                  [&](const tracker::IssueRow& r) { return r.key == key; });
    return row == view.rows.end() ? key : row->text;
}

}  // namespace

std::string toolTip(const TrayView& view) {
    if (view.taskKey.empty()) {
        return "Трекинг выключен";
    }
    return view.taskKey + " · " + std::to_string(view.minutes) + " мин";
}

std::vector<TrayMenuEntry> menuEntries(const TrayView& view) {
    std::vector<TrayMenuEntry> entries;
    const bool running = !view.taskKey.empty();
    entries.push_back({running ? "Текущая задача: " + view.taskKey : "Трекинг выключен",
                       TrayAction::None,
                       {},
                       false,
                       false,
                       false});
    if (!view.recent.empty()) {
        entries.push_back({});
        for (const std::string& key : view.recent) {
            entries.push_back({issueText(view, key), TrayAction::SwitchTo, key, view.following,
                               true, key == view.taskKey});
        }
    }
    entries.push_back({});
    entries.push_back(
        {"Остановить трекинг", TrayAction::Stop, {}, view.following && running, false, false});
    entries.push_back({"Открыть окно", TrayAction::OpenWindow, {}, true, false, false});
    entries.push_back({"Выход", TrayAction::Quit, {}, true, false, false});
    return entries;
}

std::vector<std::string> recentIssuesAfter(std::vector<std::string> recent,
                                           const std::string& chosen) {
    if (chosen.empty() || holdsWhiteSpace(chosen)) {
        return recent;
    }
    std::erase(recent, chosen);
    recent.insert(recent.begin(), chosen);
    if (recent.size() > kRecentIssueCount) {
        recent.resize(kRecentIssueCount);
    }
    return recent;
}

std::vector<std::string> parseRecentIssues(const std::string& stored) {
    std::vector<std::string> recent;
    std::istringstream words(stored);
    std::string key;
    while (recent.size() < kRecentIssueCount && words >> key) {
        if (std::find(recent.begin(), recent.end(), key) == recent.end()) {
            recent.push_back(key);
        }
    }
    return recent;
}

std::string recentIssuesText(const std::vector<std::string>& recent) {
    std::string text;
    for (const std::string& key : recent) {
        text += (text.empty() ? "" : " ") + key;
    }
    return text;
}

}  // namespace kestro::app::tray
