#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kestro::plugins {

// The window in the foreground: its title, its application's name and its executable,
// each valid UTF-8 or absent.
struct ForegroundWindow {
    std::optional<std::string> title;
    std::optional<std::string> name;
    std::optional<std::string> exe;
};

// Why the foreground window cannot be told: the reason for the console, and whether only
// the project's GNOME Shell extension is missing, which the user can turn on. A reason
// alone converts, so that a reader says no more than why.
struct CannotTell {
    CannotTell(std::string why, bool extensionOff = false)
        : reason(std::move(why)), gnomeExtensionOff(extensionOff) {}

    std::string reason;
    bool gnomeExtensionOff;
};

using ForegroundReading = std::variant<ForegroundWindow, CannotTell>;

// Reads the foreground window from the desktop this process runs on; the build picks the
// platform's implementation.
class ForegroundWindowReader {
public:
    virtual ~ForegroundWindowReader() = default;

    // The window, or why it cannot be told (no display, no window manager that says, no
    // active window).
    virtual ForegroundReading read() = 0;

    static std::unique_ptr<ForegroundWindowReader> forThisPlatform();
};

}  // namespace kestro::plugins
