#pragma once

#include <string_view>

// The channels and methods that the application and the native plugins share. Arguments
// and replies are JSON.
namespace kestro::channels {

// "show" {"title", "message"}: a modal alert with one "OK" button; null once it is closed.
// With "buttons" (one to three texts) it asks instead: the text of the button pressed,
// the last one when the alert is closed another way (Esc, the window's close control).
inline constexpr std::string_view kAlertDialog = "kestro/alert_dialog";
inline constexpr std::string_view kShowAlert = "show";

// "openUrl" {"url"}: the address in the default web browser; whether it could be opened.
inline constexpr std::string_view kUrlOpener = "kestro/url_opener";
inline constexpr std::string_view kOpenUrl = "openUrl";

// "getActiveWindowInfo": the foreground window. When it cannot be told the call fails with
// kWindowUnavailable and a reason, or with kGnomeExtensionOff when nothing but the
// project's GNOME Shell extension is missing, which the user can turn on.
inline constexpr std::string_view kActiveWindow = "kestro/active_window";
inline constexpr std::string_view kGetActiveWindowInfo = "getActiveWindowInfo";
inline constexpr std::string_view kWindowUnavailable = "unavailable";
inline constexpr std::string_view kGnomeExtensionOff = "gnome_extension_off";
// The extension's uuid (packaging/gnome-shell-extension/), which gnome-extensions takes.
inline constexpr std::string_view kGnomeExtensionUuid = "focus-reporter@kestro-time-tracker";

}  // namespace kestro::channels
