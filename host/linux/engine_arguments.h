#pragma once

#include <string>
#include <vector>

namespace kestro::host {

// The command-line arguments after the program path, each one exactly as given (empty
// ones too), for the application's entry point.
std::vector<std::string> EngineArgumentsFromCommandLine(int argc, const char* const* argv);

}  // namespace kestro::host
