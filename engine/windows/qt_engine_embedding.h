#pragma once

#include <memory>

#include "engine/windows/engine_embedding.h"
#include "kestro/kestro_engine_export.h"

namespace kestro::engine {

// The shipped engine: the application runs in Qt, in a native child window of the host.
// It makes the process's Qt application object and ends it, so one exists per process,
// made before any window and dropped after the last. Qt's events are dispatched by the
// host's message loop.
KESTRO_ENGINE_API std::unique_ptr<EngineEmbedding> CreateQtEngineEmbedding();

}  // namespace kestro::engine
