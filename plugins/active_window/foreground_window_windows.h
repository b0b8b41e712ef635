#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kestro/kestro_active_window_plugin_export.h"
#include "plugins/active_window/foreground_window.h"
#include "plugins/active_window/program_names.h"

namespace kestro::plugins {

// The "FileDescription" of an executable's version resource, in its first language; absent
// when it has none or the file cannot be read.
KESTRO_ACTIVE_WINDOW_PLUGIN_API std::optional<std::string> programDescription(
    const std::wstring& exe);

// The Windows reader with the description read by `readDescription`, so that a test can see
// how often the file system is asked.
KESTRO_ACTIVE_WINDOW_PLUGIN_API std::unique_ptr<ForegroundWindowReader> makeForegroundWindowReader(
    ProgramNames::Reader readDescription);

}  // namespace kestro::plugins
