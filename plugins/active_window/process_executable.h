#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestro::plugins {

// The file a process of this computer runs (Linux: /proc/PID/exe), valid UTF-8. A file
// replaced or removed while its program runs (an upgrade) is still that program, though the
// kernel marks its link " (deleted)": the mark is dropped unless a file of that very name is
// there. Nothing for process 0, one that ended, or another user's.
std::optional<std::string> executableOf(std::uint32_t process);

// How the tracker names a program on every desktop: its file's name without the extension
// ("/usr/lib/firefox-esr/firefox-esr" is "firefox-esr").
std::string programNameOf(const std::string& executable);

}  // namespace kestro::plugins
