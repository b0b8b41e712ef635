// What the tracker takes from activity sensing: the foreground window and idleness.
#include "app/tracker/main_screen_state.h"

#include "base/utf8.h"

namespace kestro::app::tracker {

bool MainScreenState::windowPredicate(const std::optional<active_window::ActiveWindowInfo>& info) {
    // The company's reporting rule, like the "vinor_" filter: windows whose title holds
    // "main" anywhere, inside a word too and case-sensitively, are not reported.
    return info.has_value() && info->title.find("main") == std::string::npos;
}

void MainScreenState::onActiveWindow(const std::optional<active_window::ActiveWindowInfo>& info) {
    if (info && info->appName) {
        // Only the next ping reads it: no rebuild.
        _fields.processName = base::toValidUtf8(*info->appName);
    }
}

void MainScreenState::onIdleStateChanged(bool idle) {
    setState([&] { _fields.isIdle = idle; });
    setState([&] { _fields.idleSeen = idle; });
}

}  // namespace kestro::app::tracker
