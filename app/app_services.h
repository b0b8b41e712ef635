#pragma once

#include <random>

#include "app/active_window/active_window.h"
#include "app/away/session_watcher.h"
#include "app/booking/booking_outbox.h"
#include "app/remote/http_client.h"
#include "app/remote/remote_settings.h"
#include "app/settings/settings_store.h"
#include "app/system_idle/system_idle.h"
#include "base/clock.h"
#include "channels/channel_registry.h"

namespace kestro::app {

// What the screens share for the whole run of the application. Owned by the
// application's entry point, one of each per process; tests make their own.
struct AppServices {
    base::Clock& clock;
    settings::SettingsStore& settings;
    remote::HttpClient& http;
    const remote::RemoteSettings& remote;
    // The one source of randomness (device identifiers), seeded by the platform.
    std::mt19937_64& random;
    // The way to the native plugins (alert, URL opener, active window).
    channels::ChannelRegistry& channels;
    // The foreground window, through the active-window provider.
    active_window::ActiveWindow& activeWindow;
    // The idle detector of the process, shared by every tracker.
    system_idle::SystemIdle& systemIdle;
    // What the system says of sleep and session locks.
    away::SessionWatcher& session;
    // Every booking of the process, kept on disk until Jira has it.
    booking::BookingOutbox& bookings;
};

}  // namespace kestro::app
