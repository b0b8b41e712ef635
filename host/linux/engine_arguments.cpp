/*
 * Copies argv into strings for the engine, skipping the program path.
 */
#include "host/linux/engine_arguments.h"

namespace kestro::host {

std::vector<std::string> EngineArgumentsFromCommandLine(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty text, so there is still one element per argument.
        arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    }
    return arguments;
}

}  // namespace kestro::host
