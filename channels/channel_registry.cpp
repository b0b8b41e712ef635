/*
 * Carries JSON method calls from the application to native plugin handlers kept by channel name.
 * invokeMethod posts the lookup to the clock, so the handler runs as a later event; the handler
 * answers through a MethodResult, which posts the resolve or reject once more. Thus the caller's
 * future settles in an event after the answer, never inside invokeMethod, and a channel with no
 * handler rejects with "no_handler".
 */
#include "channels/channel_registry.h"

#include <utility>

namespace kestro::channels {

ChannelError::ChannelError(std::string code, const std::string& message)
    : base::Error(message), _code(std::move(code)) {}

MethodResult::MethodResult(base::Clock& clock, base::Promise<nlohmann::json> promise)
    : _clock(&clock), _promise(std::move(promise)) {}

void MethodResult::success(nlohmann::json value) const {
    // The promise is captured by copy, so the posted task still settles it after this MethodResult
    // is gone.
    _clock->post([promise = _promise, value = std::move(value)]() mutable {
        promise.resolve(std::move(value));
    });
}

void MethodResult::error(const std::string& code, const std::string& message) const {
    _clock->post([promise = _promise, error = ChannelError(code, message)] {
        promise.reject(std::make_exception_ptr(error));
    });
}

ChannelRegistry::ChannelRegistry(base::Clock& clock) : _clock(clock) {}

// Setting a handler again for the same channel replaces the earlier one.
void ChannelRegistry::setHandler(const std::string& channel, MethodHandler handler) {
    if (handler) {
        _handlers[channel] = std::move(handler);
    } else {
        _handlers.erase(channel);
    }
}

base::Future<nlohmann::json> ChannelRegistry::invokeMethod(const std::string& channel,
                                                           MethodCall call) {
    base::Promise<nlohmann::json> promise;
    auto future = promise.future();
    // The handler is looked up when this task runs, not now, so one set after the call but before
    // the event still answers.
    _clock.post([this, channel, call = std::move(call), promise] {
        const auto it = _handlers.find(channel);
        if (it == _handlers.end()) {
            promise.reject(std::make_exception_ptr(ChannelError(
                "no_handler", "No handler for method " + call.method + " on channel " + channel)));
            return;
        }
        const MethodHandler handler = it->second;  // the handler may replace itself
        handler(call, MethodResult(_clock, promise));
    });
    return future;
}

}  // namespace kestro::channels
