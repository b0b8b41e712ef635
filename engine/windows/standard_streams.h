#pragma once

#include "kestro/kestro_engine_export.h"

namespace kestro::engine {

// After the process's standard handles changed (a console opened late), makes the
// engine's output streams write to them again: a stream that failed while there was
// nowhere to write would otherwise stay silent.
KESTRO_ENGINE_API void ResyncOutputStreams();

}  // namespace kestro::engine
