#pragma once

#include <string>
#include <vector>

#include "channels/channel_names.h"
#include "channels/channel_registry.h"

namespace kestro::test {

// Stands in for the URL-opener plugin on the request channels: keeps every address the
// application asked the browser to open.
class UrlRecorder {
public:
    explicit UrlRecorder(channels::ChannelRegistry& channels) : _channels(channels) {
        _channels.setHandler(
            std::string(channels::kUrlOpener),
            [this](const channels::MethodCall& call, const channels::MethodResult& result) {
                opened.push_back(call.arguments.value("url", ""));
                result.success(true);
            });
    }
    ~UrlRecorder() { _channels.setHandler(std::string(channels::kUrlOpener), nullptr); }
    UrlRecorder(const UrlRecorder&) = delete;
    UrlRecorder& operator=(const UrlRecorder&) = delete;

    std::vector<std::string> opened;

private:
    channels::ChannelRegistry& _channels;
};

}  // namespace kestro::test
