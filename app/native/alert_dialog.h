#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "channels/channel_registry.h"

namespace kestro::app::native {

// The native alert: a modal window with a title, a message and one "OK" button, or the
// buttons of a question, shown by the alert-dialog plugin. The event loop runs on while
// it is open.
class AlertDialog {
public:
    explicit AlertDialog(channels::ChannelRegistry& channels) : _channels(channels) {}

    // Completes once the user has closed the alert; fails when it cannot be shown.
    base::Future<void> show(std::string title, std::string message);
    // Completes with the text of the button the user pressed; closing the alert otherwise
    // answers with the last one. Nothing when the plugin gave no answer of these.
    base::Future<std::optional<std::string>> ask(std::string title, std::string message,
                                                 std::vector<std::string> buttons);

private:
    channels::ChannelRegistry& _channels;
};

}  // namespace kestro::app::native
