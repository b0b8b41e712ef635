#pragma once

#include <string>

#include "base/future.h"
#include "channels/channel_registry.h"

namespace kestro::app::native {

// The native alert: a modal window with a title, a message and one "OK" button, shown by
// the alert-dialog plugin. The event loop runs on while it is open.
class AlertDialog {
public:
    explicit AlertDialog(channels::ChannelRegistry& channels) : _channels(channels) {}

    // Completes once the user has closed the alert; fails when it cannot be shown.
    base::Future<void> show(std::string title, std::string message);

private:
    channels::ChannelRegistry& _channels;
};

}  // namespace kestro::app::native
