#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace kestro::plugins {

// The window in the foreground: its title, its application's name and its executable,
// each valid UTF-8 or absent.
struct ForegroundWindow {
    std::optional<std::string> title;
    std::optional<std::string> name;
    std::optional<std::string> exe;
};

// Reads the foreground window from the desktop this process runs on; the build picks the
// platform's implementation.
class ForegroundWindowReader {
public:
    virtual ~ForegroundWindowReader() = default;

    // The window, or why it cannot be told (no display, no window manager that says, no
    // active window).
    virtual std::variant<ForegroundWindow, std::string> read() = 0;

    static std::unique_ptr<ForegroundWindowReader> forThisPlatform();
};

}  // namespace kestro::plugins
