#pragma once

#include <memory>

#include "app/system_idle/system_idle_checker.h"
#include "base/clock.h"

namespace kestro::app::platform {

// The idle readings of the system the build is for: the X server's idle time on Linux,
// the input functions of Windows there.
std::unique_ptr<system_idle::SystemIdleChecker> makeIdleChecker(base::Clock& clock);

}  // namespace kestro::app::platform
