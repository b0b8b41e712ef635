#pragma once

#include <QString>
#include <string>
#include <vector>

#include "kestro/kestro_engine_export.h"

namespace kestro::engine {

// What the host hands to the engine: where the application library and its data lie,
// which entry point to run and its arguments. Relative paths are resolved against the
// program's folder.
struct KESTRO_ENGINE_API EngineProject {
    QString assetFolder;
    QString icuDataFile;  // part of the engine's start; this engine reads no ICU data file
    QString appLibraryFile;
    std::string entryPointName;  // empty: the application library's default entry point
    std::vector<std::string> entryPointArguments;

    static EngineProject fromDataFolder(const QString& folder);
};

// The symbol the engine runs when the project names no entry point.
inline constexpr const char* kDefaultEntryPoint = "kestro_app_main";

}  // namespace kestro::engine
