#pragma once

#include <string>
#include <vector>

namespace kestro::host {

// The process's command-line arguments after the program path, each as UTF-8; one element
// per argument, an empty one included, and an empty text where one cannot be converted.
std::vector<std::string> EngineArgumentsFromCommandLine();
// The same for a given command line, whose first entry is the program path.
std::vector<std::string> EngineArgumentsFrom(const wchar_t* commandLine);

// UTF-8 of a zero-terminated UTF-16 text; empty for none, for an empty text and for a text
// that is not valid UTF-16 (a lone surrogate is refused, not replaced).
std::string WideToUtf8(const wchar_t* text);

}  // namespace kestro::host
