#include "app/active_window/window_unreadable.h"

#include "base/error.h"
#include "channels/channel_names.h"
#include "channels/channel_registry.h"

namespace kestro::app::active_window {

namespace {

std::string enableCommand() {
    return "gnome-extensions enable " + std::string(channels::kGnomeExtensionUuid);
}

}  // namespace

WindowUnreadable WindowUnreadable::of(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const channels::ChannelError& error) {
        return {error.code(), error.what()};
    } catch (...) {
        return {"", base::describeError(failure)};
    }
}

bool WindowUnreadable::expected() const {
    return code == channels::kWindowUnavailable || gnomeExtensionOff();
}

bool WindowUnreadable::gnomeExtensionOff() const {
    return code == channels::kGnomeExtensionOff;
}

std::string cannotReadLine(const WindowUnreadable& unreadable) {
    if (unreadable.gnomeExtensionOff()) {
        return "The foreground window cannot be read: the GNOME Shell extension " +
               std::string(channels::kGnomeExtensionUuid) +
               " is not on, and under Wayland only it can tell. Turn it on with \"" +
               enableCommand() + "\"; until then the reports name no application";
    }
    return "The foreground window cannot be read (" + unreadable.reason +
           "); the reports name no application until it can";
}

std::string extensionOffStatusLine(const std::optional<WindowUnreadable>& unreadable) {
    if (!unreadable || !unreadable->gnomeExtensionOff()) {
        return "";
    }
    return "Приложение в фокусе не определяется: включите расширение GNOME командой " +
           enableCommand();
}

}  // namespace kestro::app::active_window
