#pragma once

#include <array>
#include <string>

#include "app/app_services.h"
#include "app/navigation/navigation.h"
#include "app/navigation/screen_state.h"
#include "base/future.h"

namespace kestro::app::profile {

// "3:00:00.000000", "-5:00:00.000000", "5:45:00.000000": hours without a leading zero,
// then minutes, seconds and microseconds.
std::string formatZoneOffset(base::Microseconds offset);

// The settings screen's state: the six texts the user edits, loaded from the settings
// store when the screen opens and written back on save.
class ProfileScreenState final : public navigation::ScreenState {
public:
    // The fields in the order of the screen, each with its setting.
    enum Field { JiraToken, StartAt, EndAt, DinnerStartAt, DinnerEndAt, AwayAfterMinutes };
    static constexpr std::size_t kFieldCount = 6;

    ProfileScreenState(AppServices services, navigation::Navigation& navigation);

    void initState() override;

    // Fills the fields from the store; absent keys give empty fields, not the defaults.
    base::Future<void> loadNewLaunch();
    // Writes the six texts exactly as typed, then makes a new main screen the only route.
    // Writes nothing when the store cannot be obtained.
    base::Future<void> save();

    const std::string& text(Field field) const { return _texts[field]; }
    // What the field shows, however it got there (typed, pasted, set by assistive
    // technology): the field shows it already, so nothing is rebuilt.
    void setText(Field field, std::string text) { _texts[field] = std::move(text); }
    // Counts the loads, so that the view puts loaded texts into its fields once each.
    int loads() const { return _loads; }

    // "Ваш часовой пояс: MSK (3:00:00.000000)", at the current time.
    std::string timeZoneLine() const;
    // "Создать токен": Jira's page for personal access tokens, in the browser.
    void openTokenPage();

private:
    AppServices _services;
    navigation::Navigation& _navigation;
    std::array<std::string, kFieldCount> _texts;
    int _loads = 0;
};

}  // namespace kestro::app::profile
