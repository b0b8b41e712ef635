#pragma once

#include <exception>
#include <optional>
#include <string>

namespace kestro::app::active_window {

// Why a look at the foreground window found none: the provider's error code on the
// channel ("" for a reply that was not understood) and its reason.
struct WindowUnreadable {
    std::string code;
    std::string reason;

    // The failure of one look, from whatever it threw.
    static WindowUnreadable of(const std::exception_ptr& failure);

    // The provider says it cannot tell in this session, which is no fault of the program.
    bool expected() const;
    // Only the project's GNOME Shell extension is missing: the user can turn it on.
    bool gnomeExtensionOff() const;

    bool operator==(const WindowUnreadable&) const = default;
};

// The console's line for an expected one; the reason in brackets, or how to turn the
// extension on.
std::string cannotReadLine(const WindowUnreadable& unreadable);
inline constexpr const char* kReadAgainLine = "The foreground window can be read again";

// The main screen's line while the extension is off, "" otherwise.
std::string extensionOffStatusLine(const std::optional<WindowUnreadable>& unreadable);

}  // namespace kestro::app::active_window
