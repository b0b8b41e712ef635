#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "channels/channel_names.h"
#include "channels/channel_registry.h"

namespace kestro::test {

// Stands in for the active-window provider plugin on the request channels. Until the test
// shows a window it answers with an empty title: no window, which the tracker's filters
// drop without a word.
class WindowProvider {
public:
    explicit WindowProvider(channels::ChannelRegistry& channels) : _channels(channels) {
        _channels.setHandler(
            std::string(channels::kActiveWindow),
            [this](const channels::MethodCall&, const channels::MethodResult& result) {
                ++requests;
                if (!failure.empty()) {
                    result.error(failureCode, failure);
                } else {
                    result.success(reply);
                }
            });
    }
    ~WindowProvider() { _channels.setHandler(std::string(channels::kActiveWindow), nullptr); }
    WindowProvider(const WindowProvider&) = delete;
    WindowProvider& operator=(const WindowProvider&) = delete;

    void show(const std::string& title, const std::string& name, const std::string& exe) {
        reply = {{"title", title}, {"name", name}, {"exe", exe}};
        failure.clear();
    }

    nlohmann::json reply = {{"title", ""}};
    std::string failure;  // answered as an error reply while not empty, with this code
    std::string failureCode = std::string(channels::kWindowUnavailable);
    int requests = 0;

private:
    channels::ChannelRegistry& _channels;
};

}  // namespace kestro::test
