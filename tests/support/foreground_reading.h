/*
 * Helpers that turn a foreground-window reading, which is either a window or a CannotTell, into
 * what tests compare: readable text for failure messages, the reason, the extension flag, and the
 * window's name or title. readWhen and readTitled read the reader repeatedly inside the event loop
 * through spinUntil until a predicate on the reading holds.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "plugins/active_window/foreground_window.h"
#include "tests/support/event_loop.h"

namespace kestro::test {

// What a foreground-window reader said: the window, or why it cannot tell.
using Reading = plugins::ForegroundReading;

// A CannotTell is given as its reason behind a prefix that tells the extension case from the
// others. A window is given as its three fields, quoted, with none for each absent one, e.g. title
// "Mail", name none, exe none.
inline std::string describe(const Reading& reading) {
    if (const auto* cannotTell = std::get_if<plugins::CannotTell>(&reading)) {
        return std::string(cannotTell->gnomeExtensionOff ? "extension off: " : "cannot tell: ") +
               cannotTell->reason;
    }
    const auto& window = std::get<plugins::ForegroundWindow>(reading);
    const auto text = [](const std::optional<std::string>& value) {
        return value ? "\"" + *value + "\"" : std::string("none");
    };
    return "title " + text(window.title) + ", name " + text(window.name) + ", exe " +
           text(window.exe);
}

// Empty for a window reading, so a test can compare the result with an expected reason directly.
inline std::optional<std::string> reasonOf(const Reading& reading) {
    const auto* cannotTell = std::get_if<plugins::CannotTell>(&reading);
    return cannotTell != nullptr ? std::optional(cannotTell->reason) : std::nullopt;
}

// Only the project's GNOME Shell extension is missing, which the user can turn on.
inline bool extensionOff(const Reading& reading) {
    const auto* cannotTell = std::get_if<plugins::CannotTell>(&reading);
    return cannotTell != nullptr && cannotTell->gnomeExtensionOff;
}

// Empty both when the reader could not tell and when the window has no name, so a comparison
// cannot tell those two apart.
inline std::optional<std::string> nameOf(const Reading& reading) {
    const auto* window = std::get_if<plugins::ForegroundWindow>(&reading);
    return window != nullptr ? window->name : std::nullopt;
}

inline std::optional<std::string> titleOf(const Reading& reading) {
    const auto* window = std::get_if<plugins::ForegroundWindow>(&reading);
    return window != nullptr ? window->title : std::nullopt;
}

// Reads in the event loop until the reading satisfies `wanted`; the last reading either way.
inline Reading readWhen(plugins::ForegroundWindowReader& reader,
                        const std::function<bool(const Reading&)>& wanted) {
    // This placeholder comes back only if the predicate never runs; otherwise every pass
    // overwrites it with a real reading.
    Reading last = plugins::CannotTell("never read");
    spinUntil([&] {
        last = reader.read();
        return wanted(last);
    });
    return last;
}

inline Reading readTitled(plugins::ForegroundWindowReader& reader, const std::string& title) {
    // Compares an optional with a string, so a CannotTell reading or a window without a title
    // never matches.
    return readWhen(reader, [&](const Reading& reading) { return titleOf(reading) == title; });
}

}  // namespace kestro::test
