#pragma once

#include <string>
#include <vector>

#include "channels/channel_names.h"
#include "channels/channel_registry.h"

namespace kestro::test {

// Stands in for the alert-dialog plugin on the request channels: it keeps every alert
// that is shown open until the test closes it, as a user would.
class AlertRecorder {
public:
    struct Alert {
        std::string title;
        std::string message;
        // A question's buttons; none for an alert with "OK".
        std::vector<std::string> buttons;
    };

    explicit AlertRecorder(channels::ChannelRegistry& channels) : _channels(channels) {
        _channels.setHandler(
            std::string(channels::kAlertDialog),
            [this](const channels::MethodCall& call, const channels::MethodResult& result) {
                shown.push_back({call.arguments.value("title", ""),
                                 call.arguments.value("message", ""),
                                 call.arguments.value("buttons", std::vector<std::string>{})});
                _open.push_back(result);
            });
    }
    ~AlertRecorder() { _channels.setHandler(std::string(channels::kAlertDialog), nullptr); }
    AlertRecorder(const AlertRecorder&) = delete;
    AlertRecorder& operator=(const AlertRecorder&) = delete;

    std::vector<Alert> shown;

    std::size_t openCount() const { return _open.size(); }
    // The user presses "OK" on the oldest alert still open.
    void closeOldest() {
        _open.front().success();
        _open.erase(_open.begin());
    }
    // The user presses that button of the oldest question still open.
    void answerOldest(const std::string& button) {
        _open.front().success(button);
        _open.erase(_open.begin());
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> result;
        for (const Alert& alert : shown) {
            result.push_back(alert.message);
        }
        return result;
    }

private:
    channels::ChannelRegistry& _channels;
    std::vector<channels::MethodResult> _open;
};

}  // namespace kestro::test
