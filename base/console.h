#pragma once

#include <string_view>

#include "kestro/kestro_base_export.h"

namespace kestro::base {

// Diagnostics are plain lines on standard output; they are never shown to the user.
// Each line is flushed at once so that a console (or a test reading the pipe) sees it
// in the order the events happened.
KESTRO_BASE_API void consoleLine(std::string_view line);

}  // namespace kestro::base
