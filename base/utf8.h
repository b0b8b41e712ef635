#pragma once

#include <string>
#include <string_view>

#include "kestro/kestro_base_export.h"

namespace kestro::base {

// Text from outside (window titles, application names) may hold invalid UTF-8. Where it
// enters the program, invalid sequences become U+FFFD, so that everything built from it
// later (JSON bodies, signatures) is valid and the same for every reader.
KESTRO_BASE_API std::string toValidUtf8(std::string_view bytes);

}  // namespace kestro::base
