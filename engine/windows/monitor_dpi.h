#pragma once

#include "kestro/kestro_engine_export.h"

namespace kestro::engine {

// The DPI of a Windows monitor (an HMONITOR), 96 where the system cannot say.
KESTRO_ENGINE_API unsigned MonitorDpi(void* monitor);

}  // namespace kestro::engine
