/*
 * Holds the six editable setting texts of the profile screen. initState starts a load from the
 * settings store, and the view reads and edits _texts through text and setText. save writes the
 * texts back and then replaces every route with the main screen.
 */
#include "app/profile/profile_screen_state.h"

#include <chrono>
#include <cstdio>

#include "app/native/url_opener.h"
#include "app/remote/jira_protocol.h"
#include "app/settings/setting_keys.h"

namespace kestro::app::profile {

namespace {

// Indexed by Field: entry i is the setting behind _texts[i], so reordering either list breaks the
// pairing.
constexpr std::array<const settings::Setting*, ProfileScreenState::kFieldCount> kSettings{
    &settings::kJiraToken,     &settings::kStartAt,     &settings::kEndAt,
    &settings::kDinnerStartAt, &settings::kDinnerEndAt, &settings::kAwayAfterMinutes};

}  // namespace

std::string formatZoneOffset(base::Microseconds offset) {
    using namespace std::chrono;
    // The sign is split off first so that every part is formatted from the magnitude. For -5h30m:
    // hours 5, minutes 30, seconds 0, micros 0, giving "-5:30:00.000000".
    const bool negative = offset < base::Microseconds(0);
    const base::Microseconds magnitude = negative ? -offset : offset;
    const auto hours = duration_cast<std::chrono::hours>(magnitude);
    const auto minutes = duration_cast<std::chrono::minutes>(magnitude - hours);
    const auto seconds = duration_cast<std::chrono::seconds>(magnitude - hours - minutes);
    const auto micros = magnitude - hours - minutes - seconds;
    char text[64];
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld.%06lld", negative ? "-" : "",
                  static_cast<long long>(hours.count()), static_cast<long long>(minutes.count()),
                  static_cast<long long>(seconds.count()), static_cast<long long>(micros.count()));
    return text;
}

ProfileScreenState::ProfileScreenState(AppServices services, navigation::Navigation& navigation)
    : navigation::ScreenState(services.clock), _services(services), _navigation(navigation) {}

void ProfileScreenState::initState() {
    // Nothing awaits the load; its result reaches the view only through setState.
    loadNewLaunch().detach();
}

base::Future<void> ProfileScreenState::loadNewLaunch() {
    co_await base::bindTo(lifetime());
    const settings::SettingsStore* store = co_await _services.settings.obtain();
    // The texts and the load count change within one setState, so the view sees the new texts
    // together with the new count.
    setState([&] {
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            _texts[i] = store->storedText(*kSettings[i]);
        }
        ++_loads;
    });
}

base::Future<void> ProfileScreenState::save() {
    co_await base::bindTo(lifetime());
    settings::SettingsStore* store = co_await _services.settings.obtain();
    // Every field is written, empty ones included. The route change comes only after the last
    // write, because it disposes this state.
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        store->setText(*kSettings[i], _texts[i]);
    }
    // Disposes this state and the old tracker; a new tracker reads what was just written.
    _navigation.replaceAllNamed("/");
}

std::string ProfileScreenState::timeZoneLine() const {
    // The zone is looked up at the present instant, so the offset shown is the one in force now.
    const base::LocalZone zone = clock().localZone(clock().nowUtc());
    return "Ваш часовой пояс: " + zone.name + " (" + formatZoneOffset(zone.offset) + ")";
}

void ProfileScreenState::openTokenPage() {
    // The open is detached; its outcome is not awaited here.
    native::UrlOpener(_services.channels)
        .open(remote::tokenPageUrl(_services.remote.jiraBaseUrl))
        .detach();
}

}  // namespace kestro::app::profile
