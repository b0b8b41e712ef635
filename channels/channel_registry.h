#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/clock.h"
#include "base/future.h"
#include "kestro/kestro_channels_export.h"

namespace kestro::channels {

struct MethodCall {
    std::string method;
    nlohmann::json arguments;
};

// An error reply of a native plugin, or no plugin answering on the channel at all.
class KESTRO_CHANNELS_API ChannelError : public base::Error {
public:
    ChannelError(std::string code, const std::string& message);
    const std::string& code() const { return _code; }

private:
    std::string _code;
};

// The answer side of one call; a handler answers once, now or later. The reply reaches
// the caller as a later event of the loop.
class KESTRO_CHANNELS_API MethodResult {
public:
    MethodResult(base::Clock& clock, base::Promise<nlohmann::json> promise);

    void success(nlohmann::json value = nullptr) const;
    void error(const std::string& code, const std::string& message) const;

private:
    base::Clock* _clock;
    base::Promise<nlohmann::json> _promise;
};

using MethodHandler = std::function<void(const MethodCall&, const MethodResult&)>;

// Named request channels between the application and the native plugins. Arguments and
// replies are JSON values.
class KESTRO_CHANNELS_API ChannelRegistry {
public:
    explicit ChannelRegistry(base::Clock& clock);

    // A null handler removes the channel's handler.
    void setHandler(const std::string& channel, MethodHandler handler);

    // Fails with code "no_handler" when no plugin handles the channel.
    base::Future<nlohmann::json> invokeMethod(const std::string& channel, MethodCall call);

private:
    base::Clock& _clock;
    std::map<std::string, MethodHandler> _handlers;
};

}  // namespace kestro::channels
