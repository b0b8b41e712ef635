#pragma once

#include "app/settings/settings_store.h"
#include "base/clock.h"

namespace kestro::app {

// What the screens share for the whole run of the application: the clock and the
// settings store. Owned by the application's entry point (tests make their own).
struct AppServices {
    base::Clock& clock;
    settings::SettingsStore& settings;
};

}  // namespace kestro::app
