#pragma once

#include <memory>

#include "app/away/session_watcher.h"
#include "base/clock.h"

namespace kestro::app::platform {

// The sleep and lock events of the system the build is for: logind and the screen
// savers on D-Bus on Linux, the power and session messages of a window of its own on
// Windows.
std::unique_ptr<away::SessionWatcher> makeSessionWatcher(base::Clock& clock);

}  // namespace kestro::app::platform
