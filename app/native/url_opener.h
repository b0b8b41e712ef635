#pragma once

#include <string>

#include "base/future.h"
#include "channels/channel_registry.h"

namespace kestro::app::native {

// Shows an address in the user's default web browser, through the URL-opener plugin.
class UrlOpener {
public:
    explicit UrlOpener(channels::ChannelRegistry& channels) : _channels(channels) {}

    // Whether the browser could be asked to open it.
    base::Future<bool> open(std::string url);

private:
    channels::ChannelRegistry& _channels;
};

}  // namespace kestro::app::native
