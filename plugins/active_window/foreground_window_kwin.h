#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kestro/kestro_active_window_plugin_export.h"
#include "plugins/active_window/foreground_window.h"

namespace kestro::plugins {

// KWin, on the session bus: its scripting loads the script that tells the reader.
inline constexpr const char* kKWinService = "org.kde.KWin";
// The script's name at KWin's scripting for the reader on the bus connection of that unique
// name (":1.42" gives "kestro-time-tracker-focus-1-42"): one for each process, so that a
// second start of the program, which ends at once since one runs already, neither replaces
// nor unloads the script of the tracker that runs.
KESTRO_ACTIVE_WINDOW_PLUGIN_API std::string kwinScriptNameFor(std::string_view uniqueName);
// Where the script calls the reader, on the reader's own connection.
inline constexpr const char* kKWinFocusPath = "/org/kestro/TimeTracker/KWinFocus";
inline constexpr const char* kKWinFocusInterface = "org.kestro.TimeTracker.KWinFocus";

// The active window under KDE Plasma on Wayland (KWin 5.27 and 6), where only the compositor
// knows it: a KWin script of the program's own, loaded at the start and unloaded at the end,
// calls the reader at each activation and at each change of the active window's title.
// Only calls from the current owner of org.kde.KWin are believed.
KESTRO_ACTIVE_WINDOW_PLUGIN_API std::unique_ptr<ForegroundWindowReader>
makeKWinForegroundWindowReader();

}  // namespace kestro::plugins
